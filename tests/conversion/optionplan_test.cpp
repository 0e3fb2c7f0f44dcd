/*
 * Checks how encoder options are held as a list of names and values, edited there, and only turned
 * into command text at the end. The filter chain lives in the plan beside that list:
 * AddChainOption marks its place among the output options, and RenderOutput fills in the filters
 * held by then. Other tests go the opposite way, splitting text into words or options to show that
 * rendering and reading agree. Each test builds its own lists or plans, so no state passes between
 * them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/optionplan.h"
#include "media/optiontext.h"

namespace {

using TQuote = TPlanOption::TQuote;

// Filters go in one by one in the given order, empty strings included, so callers can test how
// those are skipped. The plan comes back without a place for its chain; a test must call
// AddChainOption before the filters show up in the rendered output.
TOptionPlan WithFilters(std::vector<std::string> filters) {
    TOptionPlan plan;
    for (const auto& f : filters) plan.AppendFilter(f);
    return plan;
}

TEST(OptionPlan, RendersEachOptionAndValueAfterOneBlank) {
    struct Row {
        const char* name;
        TOptionList list;
        std::string text;
    };
    std::vector<Row> rows;
    rows.push_back({"nothing", TOptionList(), ""});
    rows.push_back({"a flag", TOptionList().Add("-vn"), " -vn"});
    rows.push_back({"name and value", TOptionList().Add("-c:v", {"libx264"}), " -c:v libx264"});
    rows.push_back({"in order", TOptionList().Add("-b:v", {"900k"}).Add("-an").Add("-r", {"25"}),
                    " -b:v 900k -an -r 25"});
    rows.push_back({"several values", TOptionList().Add("-metadata:s:a:0", {"language=ger"}),
                    " -metadata:s:a:0 language=ger"});
    rows.push_back({"a piece is a name and one value", TOptionList().AddPiece("-aspect 16:9"),
                    " -aspect 16:9"});
    rows.push_back({"a piece without a value", TOptionList().AddPiece("-sn"), " -sn"});
    rows.push_back({"no name adds nothing", TOptionList().Add("").Add("-sn"), " -sn"});
    // Always puts quotes even around a value with no blank, which sets it apart from AsNeeded in
    // the rows below.
    rows.push_back(
        {"quoted always", TOptionList().Add({"-x", {"a"}, TQuote::Always}), " -x \"a\""});
    // The need for quotes is judged for each value, not for the whole option: "a b" gets them and
    // c stays bare.
    rows.push_back({"quoted where a blank is",
                    TOptionList().Add({"-x", {"a b", "c"}, TQuote::AsNeeded}), " -x \"a b\" c"});
    rows.push_back({"quoted where a tab is", TOptionList().Add({"-x", {"a\tb"}, TQuote::AsNeeded}),
                    " -x \"a\tb\""});
    // Without quotes an empty value would leave only a blank, and a reader splitting the text
    // would lose the word.
    rows.push_back({"an empty value stays a word",
                    TOptionList().Add({"-x", {""}, TQuote::AsNeeded}), " -x \"\""});
    for (const auto& row : rows) EXPECT_EQ(RenderOptions(row.list), row.text) << row.name;
}

TEST(OptionPlan, TheChainIsWrittenWhereItsOptionSits) {
    struct Row {
        const char* name;
        std::vector<std::string> filters;
        std::string head;
        std::string text;
    };
    const Row rows[] = {
        {"no filters, no chain", {}, "", " -t 2 -threads 4"},
        {"empty filters add nothing", {"", ""}, "", " -t 2 -threads 4"},
        {"one filter", {"scale=320:240"}, "", " -t 2 -vf \"scale=320:240\" -threads 4"},
        {"joined by commas",
         {"crop=1:2:0:0", "", "scale=2:2"},
         "",
         " -t 2 -vf \"crop=1:2:0:0,scale=2:2\" -threads 4"},
        {"after a graph head",
         {"scale=2:2"},
         "[0:v][0:s:1]overlay",
         " -t 2 -filter_complex \"[0:v][0:s:1]overlay,scale=2:2\" -threads 4"},
        {"a head alone",
         {},
         "[0:v][0:s:0]overlay",
         " -t 2 -filter_complex \"[0:v][0:s:0]overlay\" -threads 4"},
    };
    // The chain's place is set between -t and -threads, so a row also shows that an empty chain
    // leaves no stray option or blank there. The head decides the option name: with none it is
    // -vf, with one it is -filter_complex, and the head comes first, joined to the filters by a
    // comma.
    for (const auto& row : rows) {
        TOptionPlan plan = WithFilters(row.filters);
        plan.ChainHead = row.head;
        plan.Output.Add("-t", {"2"});
        plan.AddChainOption();
        plan.Output.Add("-threads", {"4"});
        EXPECT_EQ(RenderOutput(plan), row.text) << row.name;
    }
}

TEST(OptionPlan, FiltersAddedAfterTheChainsPlaceStillGoInIt) {
    TOptionPlan plan = WithFilters({"scale=2:2"});
    plan.AddChainOption();
    plan.Output.Add("-threads", {"2"});
    plan.PrependFilter("bwdif=0");
    plan.AppendFilter("setsar=1");
    EXPECT_EQ(RenderOutput(plan), " -vf \"bwdif=0,scale=2:2,setsar=1\" -threads 2");
    // ChainText gives the joined filters alone, without the option name or the quotes that
    // rendering adds.
    EXPECT_EQ(plan.ChainText(), "bwdif=0,scale=2:2,setsar=1");
    // Putting the chain again moves it, never writes it twice.
    plan.AddChainOption();
    EXPECT_EQ(RenderOutput(plan), " -threads 2 -vf \"bwdif=0,scale=2:2,setsar=1\"");
}

TEST(OptionPlan, ReRenderedWordsKeepOnlyTheQuotesTheyNeed) {
    struct Row {
        std::vector<std::string> filters;
        std::string text;
    };
    const Row rows[] = {
        {{"scale=2:2"}, " -vf scale=2:2 -aspect 4:3"},
        {{"subtitles=filename=/a b.srt"}, " -vf \"subtitles=filename=/a b.srt\" -aspect 4:3"},
    };
    for (const auto& row : rows) {
        TOptionPlan plan = WithFilters(row.filters);
        plan.AddChainOption();
        plan.Output.AddPiece("-aspect 4:3");
        // This reaches the chain option too, which is otherwise quoted whatever it holds:
        // scale=2:2 loses its quotes, while the path with a blank keeps them.
        plan.Output.QuoteAsNeeded();
        EXPECT_EQ(RenderOutput(plan), row.text);
        // The encoder's parser reads back the words that were planned.
        const std::vector<std::string> words = media::SplitOptionWords(RenderOutput(plan));
        // The four words are -vf, the chain, -aspect and 4:3. A chain split at its blank would
        // make five, and stopping here keeps the index below in range.
        ASSERT_EQ(words.size(), 4u);
        EXPECT_EQ(words[1], row.filters[0]);
    }
}

TEST(OptionPlan, EditsFindOptionsByNameNotByText) {
    // A subtitle file whose name holds what looks like options: the text
    // around it must not be mistaken for them.
    TOptionPlan plan = WithFilters({"subtitles=filename=/v/a -t 5 -map 0:1.srt"});
    plan.Output.Add("-c:v", {"libx264"}).Add("-map", {"0:v:0"}).Add("-map", {"0:2"});
    plan.AddChainOption();

    EXPECT_FALSE(plan.Output.RemoveFirst("-t"));
    // The count covers the two real -map options. The "-map 0:1.srt" inside the file name is part
    // of the chain's text, so it is neither counted nor cut.
    EXPECT_EQ(plan.Output.RemoveAll("-map"), 2);
    EXPECT_EQ(RenderOutput(plan),
              " -c:v libx264 -vf \"subtitles=filename=/v/a -t 5 -map 0:1.srt\"");
}

TEST(OptionPlan, ListEdits) {
    TOptionList list;
    list.Add("-t", {"1"}).Add("-b:a", {"96k"}).Add("-t", {"2"}).Add("-ab", {"64k"}).Add("-vn");

    EXPECT_EQ(list.Find("-t")->Values.front(), "1");
    EXPECT_EQ(list.FindLast("-t")->Values.front(), "2");
    EXPECT_EQ(list.Find("-missing"), nullptr);
    // Position in the list decides, not the order of the names asked for: -ab stands after -b:a,
    // so 64k wins over 96k.
    EXPECT_EQ(list.LastValue({"-b:a", "-ab"}), "64k") << "the last of either name counts";
    EXPECT_EQ(list.LastValue({"-vn"}), "") << "a flag has no value";
    EXPECT_EQ(list.LastValue({"-missing"}), "");

    EXPECT_TRUE(list.RemoveFirst("-t"));
    EXPECT_EQ(RenderOptions(list), " -b:a 96k -t 2 -ab 64k -vn");
    // Set changes an option that is present where it stands, so -b:a stays in front; one that is
    // missing, like -r, goes to the end.
    list.Set("-b:a", {"128k"});
    list.Set("-r", {"25"});
    EXPECT_EQ(RenderOptions(list), " -b:a 128k -t 2 -ab 64k -vn -r 25");
    EXPECT_EQ(list.RemoveAll("-nothing"), 0);
    // Only -vn has no values by now, so it alone is dropped and the others keep their order.
    list.RemoveIf([](const TPlanOption& o) { return o.Values.empty(); });
    EXPECT_EQ(RenderOptions(list), " -b:a 128k -t 2 -ab 64k -r 25");
}

TEST(OptionPlan, MapsAreRenumberedForTheirInput) {
    struct Row {
        std::string map;
        int input;
        std::string expected;
    };
    // Only the input number before the first colon changes. A map of just "0" is replaced whole,
    // and a trailing question mark stays.
    const Row rows[] = {
        {"0:v:0", 2, "2:v:0"}, {"0:3", 1, "1:3"}, {"0", 3, "3"}, {"0:s:1?", 0, "0:s:1?"}};
    for (const auto& row : rows)
        EXPECT_EQ(MapForInput(row.map, row.input), row.expected) << row.map;

    TOptionList list;
    list.Add("-map", {"0:v:0"}).Add("-metadata:s:a:0", {"language=eng"}).Add("-map", {"0:4"});
    // Maps come back in list order, and the -metadata option between them is passed over.
    EXPECT_EQ(list.Maps(), (std::vector<std::string>{"0:v:0", "0:4"}));
}

TEST(OptionPlan, TextReadsBackAsTheEncodersParserSplitsIt) {
    struct Row {
        const char* text;
        const char* rendered;
    };
    // Parsing drops the quotes and the extra blanks, so rendering decides on quotes afresh:
    // "scale=1:2" loses them, while "scale=1:2, pad" keeps them for the blank after its comma.
    const Row rows[] = {
        {"", ""},
        {" -c:v libx264 -b:v 900k", " -c:v libx264 -b:v 900k"},
        {" -an   -vn", " -an -vn"},
        {" -vf \"scale=1:2, pad\" -t 3", " -vf \"scale=1:2, pad\" -t 3"},
        {" -vf \"scale=1:2\"", " -vf scale=1:2"},
        {" -pass 1 -passlogfile \"/a b/log\"", " -pass 1 -passlogfile \"/a b/log\""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RenderOptions(ParseOptionList(row.text)), row.rendered) << row.text;
    const TOptionList list = ParseOptionList(" -c:v mpeg4 -an -b:a 96k");
    // The six words make three options: -an is followed by another option name, so it takes no
    // value. The size must hold before the second item is read.
    ASSERT_EQ(list.Items().size(), 3u);
    EXPECT_TRUE(list.Items()[1].Values.empty());
    EXPECT_EQ(list.LastValue({"-b:a"}), "96k");
}

}  // namespace
