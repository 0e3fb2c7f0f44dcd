/*
 * Keeps an encoder's options in written order and turns them into option text and back. Names may
 * repeat, as maps do, so lookups walk the whole list and differ in whether the first or the last
 * match counts. The filter chain lives apart from the list: AddChainOption leaves only a marker
 * entry, and RenderOutput joins the filters and hands the text to RenderOptions, which writes it
 * at the marker. ParseOptionList goes the other way but yields plain options, with no marker among
 * them.
 */
#include "conversion/optionplan.h"

#include <utility>

#include "media/optiontext.h"

namespace {

// An empty value counts too: written bare it would leave just a blank, and the option would read
// as having no value.
bool NeedsQuotes(const std::string& value) {
    return value.empty() || value.find_first_of(" \t") != std::string::npos;
}

void RenderValue(std::string& text, const std::string& value, TPlanOption::TQuote quote) {
    const bool quoted = quote == TPlanOption::TQuote::Always ||
                        (quote == TPlanOption::TQuote::AsNeeded && NeedsQuotes(value));
    text += quoted ? " \"" + value + "\"" : " " + value;
}

}  // namespace

TOptionList& TOptionList::Add(std::string name, std::vector<std::string> values) {
    if (!name.empty()) items_.push_back({std::move(name), std::move(values)});
    return *this;
}

TOptionList& TOptionList::Add(TPlanOption option) {
    if (!option.Name.empty()) items_.push_back(std::move(option));
    return *this;
}

TOptionList& TOptionList::AddPiece(const std::string& piece) {
    const size_t blank = piece.find(' ');
    if (blank == std::string::npos) return Add(piece);
    return Add(piece.substr(0, blank), {piece.substr(blank + 1)});
}

void TOptionList::Append(const TOptionList& more) {
    items_.insert(items_.end(), more.items_.begin(), more.items_.end());
}

// The pointer leads into the list's own storage, so adding or removing options can leave it
// dangling; the same goes for FindLast.
const TPlanOption* TOptionList::Find(const std::string& name) const {
    for (const auto& o : items_)
        if (o.Name == name) return &o;
    return nullptr;
}

const TPlanOption* TOptionList::FindLast(const std::string& name) const {
    const TPlanOption* found = nullptr;
    for (const auto& o : items_)
        if (o.Name == name) found = &o;
    return found;
}

// The place in the list decides, not the order of `names`: for "-b:v 2000k -vb 1500k" asking for
// both names gives "1500k" either way round. A last match without values resets the result to
// empty.
std::string TOptionList::LastValue(std::initializer_list<const char*> names) const {
    std::string value;
    for (const auto& o : items_)
        for (const char* n : names)
            if (o.Name == n) value = o.Values.empty() ? std::string() : o.Values.front();
    return value;
}

void TOptionList::Set(const std::string& name, std::vector<std::string> values) {
    // Changes the values alone: the option keeps its place and its quoting. A later option of the
    // same name stays as it is, and FindLast still returns that one.
    for (auto& o : items_) {
        if (o.Name == name) {
            o.Values = std::move(values);
            return;
        }
    }
    Add(name, std::move(values));
}

bool TOptionList::RemoveFirst(const std::string& name) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->Name == name) {
            items_.erase(it);
            return true;
        }
    }
    return false;
}

int TOptionList::RemoveAll(const std::string& name) {
    const size_t before = items_.size();
    RemoveIf([&](const TPlanOption& o) { return o.Name == name; });
    return static_cast<int>(before - items_.size());
}

void TOptionList::QuoteAsNeeded() {
    for (auto& o : items_)
        if (o.Quote == TPlanOption::TQuote::Always) o.Quote = TPlanOption::TQuote::AsNeeded;
}

std::vector<std::string> TOptionList::Maps() const {
    std::vector<std::string> maps;
    for (const auto& o : items_)
        if (o.Name == "-map" && !o.Values.empty()) maps.push_back(o.Values.front());
    return maps;
}

void TOptionPlan::AppendFilter(const std::string& filter) {
    if (!filter.empty()) Filters.push_back(filter);
}

void TOptionPlan::PrependFilter(const std::string& filter) {
    if (!filter.empty()) Filters.insert(Filters.begin(), filter);
}

std::string TOptionPlan::ChainText() const {
    std::string chain;
    for (const auto& f : Filters) chain += (chain.empty() ? "" : ",") + f;
    return chain;
}

// The option name is chosen here but the filter text is read at rendering, so filters added after
// this call still appear, while a ChainHead set afterwards needs another call.
void TOptionPlan::AddChainOption() {
    if (ChainHead.empty() && Filters.empty()) return;
    TPlanOption chain;
    chain.Name = ChainHead.empty() ? "-vf" : "-filter_complex";
    chain.Quote = TPlanOption::TQuote::Always;
    chain.Chain = true;
    // Keeps the marker single: calling again moves the chain to the end of the list instead of
    // writing it twice.
    Output.RemoveIf([](const TPlanOption& o) { return o.Chain; });
    Output.Add(std::move(chain));
}

bool TOptionPlan::HasChainOption() const {
    for (const auto& o : Output.Items())
        if (o.Chain) return true;
    return false;
}

std::string RenderOptions(const TOptionList& list, const std::string& chain) {
    std::string text;
    for (const auto& o : list.Items()) {
        text += " " + o.Name;
        if (o.Chain) {
            RenderValue(text, chain, o.Quote);
            continue;
        }
        for (const auto& v : o.Values) RenderValue(text, v, o.Quote);
    }
    return text;
}

std::string RenderOutput(const TOptionPlan& plan) {
    const std::string chain = plan.ChainText();
    if (plan.ChainHead.empty()) return RenderOptions(plan.Output, chain);
    // A head "[0:v][0:s:1]overlay" with the filters "crop=8:8" and "scale=4:4" gives
    // "[0:v][0:s:1]overlay,crop=8:8,scale=4:4"; without filters the head stands with no trailing
    // comma.
    return RenderOptions(plan.Output, plan.ChainHead + (chain.empty() ? "" : ",") + chain);
}

TOptionList ParseOptionList(const std::string& text) {
    TOptionList list;
    std::string name;
    std::vector<std::string> values;
    bool open = false;
    auto close = [&] {
        if (!open) return;
        // Words came unquoted from the split: quotes again only where needed.
        list.Add({name, std::move(values), TPlanOption::TQuote::AsNeeded});
        // A moved-from vector has no promised content, so it is cleared before the next option
        // collects its words.
        values.clear();
        open = false;
    };
    for (const std::string& word : media::SplitOptionWords(text)) {
        // A lone "-" is taken as a value, and words before the first option name are dropped.
        if (word.size() > 1 && word[0] == '-') {
            close();
            name = word;
            open = true;
        } else if (open) {
            values.push_back(word);
        }
    }
    close();
    return list;
}

// Only the text before the first colon is replaced: "0:v:0" for input 1 becomes "1:v:0", and a
// bare "0" becomes "1".
std::string MapForInput(const std::string& map, int input) {
    const size_t colon = map.find(':');
    return std::to_string(input) + (colon == std::string::npos ? std::string() : map.substr(colon));
}
