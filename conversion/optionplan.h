// An encoder task's options as structured values: for each input and for
// the output an ordered list of options (a name and its value words), the video
// filter chain as a list of filters. The option builder fills a plan; merging
// and the size cap edit it; RenderOutput (RenderOptions for one list) turns
// it into the option text the encoder reads, once, where a task is handed
// over (or printed). The text reads as the ffmpeg tool's command line would:
// every option preceded by one blank, its values each by one blank, the
// chain as -vf "a,b,c".
// Maps, stream metadata and dispositions are options of the list found by
// name (Maps()): the text interleaves them (a map, its language, the next
// map), so they keep their places in the one ordered list.
// Plain values; no thread of their own.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

struct TPlanOption {
    std::string Name;  // "-c:v", "-map", "-metadata:s:a:0"
    std::vector<std::string> Values;
    // How the values are written: as they are, always in double quotes (a
    // filter graph), or in quotes only where a blank or tab needs them.
    enum class TQuote { None, Always, AsNeeded };
    TQuote Quote = TQuote::None;
    // Stands for the plan's filter chain: its one value is rendered from
    // TOptionPlan::Filters (after ChainHead) where this entry sits.
    bool Chain = false;
};

// One input's or the output's options, in the order they are written.
class TOptionList {
public:
    // Appends an option; an empty name adds nothing.
    TOptionList& Add(std::string name, std::vector<std::string> values = {});
    TOptionList& Add(TPlanOption option);
    // Appends a two-word piece "-name value": the name up to the first
    // blank, the rest as one value ("-aspect 16:9", "-flags +ildct").
    TOptionList& AddPiece(const std::string& piece);
    void Append(const TOptionList& more);

    // The first option of that name, or null.
    const TPlanOption* Find(const std::string& name) const;
    // The last option of that name, or null (the one the encoder obeys).
    const TPlanOption* FindLast(const std::string& name) const;
    bool Has(const std::string& name) const { return Find(name) != nullptr; }
    // The first value of the last option of any of `names`; empty without one.
    std::string LastValue(std::initializer_list<const char*> names) const;
    // Gives the first option of that name `values`, or appends it.
    void Set(const std::string& name, std::vector<std::string> values);
    // Removes the first option of that name; false when there was none.
    bool RemoveFirst(const std::string& name);
    // Removes every option of that name; how many went.
    int RemoveAll(const std::string& name);
    // Removes every option for which `drop` is true.
    template <typename F>
    void RemoveIf(F drop) {
        std::vector<TPlanOption> kept;
        for (auto& o : items_)
            if (!drop(o)) kept.push_back(std::move(o));
        items_ = std::move(kept);
    }
    // Values written in quotes keep them only where a command line needs
    // them (a blank or tab, or no text at all): the words as re-read.
    void QuoteAsNeeded();

    // The values of every "-map", in order ("0:v:0", "0:3").
    std::vector<std::string> Maps() const;

    const std::vector<TPlanOption>& Items() const { return items_; }
    bool Empty() const { return items_.empty(); }

private:
    std::vector<TPlanOption> items_;
};

// An output's side of a task: its options and its video filter chain.
struct TOptionPlan {
    TOptionList Output;
    // The output's video filters in order; each may itself be a few filters
    // joined by commas (a subtitle burn with its time shifts).
    std::vector<std::string> Filters;
    // A graph the chain follows in -filter_complex ("[0:v][0:s:1]overlay=...").
    std::string ChainHead;

    void AppendFilter(const std::string& filter);
    void PrependFilter(const std::string& filter);
    // The filters joined by commas; empty without any.
    std::string ChainText() const;
    // Puts the chain at this point of the output: -filter_complex with a
    // head, else -vf; nothing when there is neither.
    void AddChainOption();
    bool HasChainOption() const;
};

// " -name value ..." for every option of `list`; a chain entry takes `chain`.
std::string RenderOptions(const TOptionList& list, const std::string& chain = {});
std::string RenderOutput(const TOptionPlan& plan);

// Reads option text as the encoder's parser splits it (media/optiontext):
// each word that starts with '-' begins an option that takes the words up
// to the next such word. Values keep only the quotes a command line needs.
TOptionList ParseOptionList(const std::string& text);

// "0:3" for input 2 is "2:3": a map's stream of the same place in another input.
std::string MapForInput(const std::string& map, int input);
