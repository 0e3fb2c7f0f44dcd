// The option-builder steps for today's pictures, against exact texts; the
// texts' effect is checked by converting (profiles_convert_test) with ffprobe.
#include "conversion/sourcepicture.h"

#include <gtest/gtest.h>

namespace {

// The plan gives an option or a filter, not both. What counts is the pixel shape as well as the
// picture's: 16:9 over 853x480 needs pixels of 2560:2559, too large for terms up to 255, so it
// becomes 1/1. Over 704x576 it needs 16:11, and the option stays.
TEST(SourcePicture, PixelShapeIsWrittenSoTheToolReadsItExactly) {
    struct Case {
        std::string aspect;
        int width, height;
        std::string option, filter;
    } cases[] = {
        // Small ratios the tool reads exactly stay "-aspect".
        {"16:9", 720, 576, "-aspect 16:9", ""},
        {"4:3", 352, 288, "-aspect 4:3", ""},
        {"1.33333333333333", 640, 480, "-aspect 1.33333333333333", ""},
        {"1.77777777777778", 1280, 720, "-aspect 1.77777777777778", ""},
        // 854:480 is 427:240, beyond the tool's 255: square pixels instead.
        {"1.77916666666667", 854, 480, "", "setsar=sar=1/1:max=255"},
        // An odd source kept at its shape in a frame made even.
        {"1.33820459290188", 640, 478, "", "setsar=sar=1/1:max=255"},
        // 16:9 shown from 853 x 480 pixels: the nearest small pixel shape.
        {"16:9", 853, 480, "", "setsar=sar=1/1:max=255"},
        {"16:9", 704, 576, "-aspect 16:9", ""},
        // Nothing to measure against: the text stays.
        {"16:9", 0, 0, "-aspect 16:9", ""},
        {"", 640, 480, "", ""},
        {"wide", 640, 480, "-aspect wide", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const TAspectPlan plan = PlanAspect(c.aspect, c.width, c.height);
        // Both texts are compared in each row, so a plan that set the filter and left the option
        // in place would fail.
        EXPECT_EQ(plan.option, c.option);
        EXPECT_EQ(plan.filter, c.filter);
    }
}

// In Auto mode fields survive only if the codec carries them and the frames are untouched, since
// scaling would mix the two fields. Off skips the deinterlacer but still flags the fields where
// the codec can carry them. On deinterlaces even a source of unknown order, with the parity left
// to the filter.
TEST(SourcePicture, FieldsAreKeptOrDeinterlacedButNeverLeftUnflagged) {
    using media::TFieldOrder;
    // The send_frame mode gives one frame for each frame, so the frame rate stays, and deint=all
    // also treats frames that are not marked as interlaced.
    const std::string bwdifTop = "bwdif=mode=send_frame:parity=tff:deint=all";
    struct Case {
        const char* what;
        TFieldOrder order;
        TDeinterlace mode;
        bool dvdMode, carries, untouched;
        std::string first, last, options;
    } cases[] = {
        {"progressive", TFieldOrder::Progressive, TDeinterlace::Auto, false, true, true, "", "",
         ""},
        {"1080i to H.264", TFieldOrder::TopFirst, TDeinterlace::Auto, false, false, true, bwdifTop,
         "", ""},
        {"576i scaled for MPEG-2", TFieldOrder::TopFirst, TDeinterlace::Auto, false, true, false,
         bwdifTop, "", ""},
        {"576i kept for MPEG-2", TFieldOrder::BottomFirst, TDeinterlace::Auto, false, true, true,
         "", "setfield=bff", "-flags +ildct+ilme"},
        {"On for a progressive source", TFieldOrder::Unknown, TDeinterlace::On, false, true, true,
         "bwdif=mode=send_frame:parity=auto:deint=all", "", ""},
        {"On keeps nothing", TFieldOrder::BottomFirst, TDeinterlace::On, false, true, true,
         "bwdif=mode=send_frame:parity=bff:deint=all", "", ""},
        {"Off, fields still flagged", TFieldOrder::TopFirst, TDeinterlace::Off, false, true, false,
         "", "setfield=tff", "-flags +ildct+ilme"},
        {"Off for H.264", TFieldOrder::TopFirst, TDeinterlace::Off, false, false, true, "", "", ""},
        {"DVD titles: the reader's", TFieldOrder::TopFirst, TDeinterlace::On, true, true, true, "",
         "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDVDItem item;
        item.SourceFieldOrder = c.order;
        item.DeinterlaceMode = c.mode;
        // With dvdMode set the plan must stay empty even for On, or the titles would be
        // deinterlaced twice.
        const TFieldPlan plan = PlanFields(item, c.dvdMode, c.carries, c.untouched);
        EXPECT_EQ(plan.firstFilter, c.first);
        EXPECT_EQ(plan.lastFilter, c.last);
        EXPECT_EQ(plan.options, c.options);
    }
}

TEST(SourcePicture, FrameSidesFitTheCodec) {
    // Sides go down to a multiple of the codec's step: with 16 for rv10, 405 becomes 25 * 16 =
    // 400. A side of 9 becomes 16, as 0 would be no picture. With no codec named, sides are still
    // made even.
    struct Case {
        const char* codec;
        int size, rounded;
    } cases[] = {{"libx264", 479, 478}, {"libx264", 480, 480}, {"libvpx", 853, 852},
                 {"rv20", 405, 404},    {"rv10", 405, 400},    {"rv10", 9, 16},
                 {"", 641, 640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.size));
        EXPECT_EQ(RoundToStep(c.size, SizeStep(c.codec)), c.rounded);
    }
}

TEST(SourcePicture, OnlyHdrSourcesAreToneMapped) {
    TDVDItem item;
    // An item whose colour was not filled in is treated like an ordinary one and gets no filter.
    EXPECT_EQ(SdrFilters(item), "");
    item.SourceColour = {"bt709", "bt709", "bt709"};
    EXPECT_EQ(SdrFilters(item), "");
    item.SourceColour = {"arib-std-b67", "bt2020", "bt2020nc"};
    EXPECT_EQ(SdrFilters(item), media::SdrFilterText(item.SourceColour));
    // Needed beside the comparison above, which would also hold if both texts were empty.
    EXPECT_NE(SdrFilters(item).find("tonemap="), std::string::npos);
}

}  // namespace
