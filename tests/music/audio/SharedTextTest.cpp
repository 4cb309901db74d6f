#include "music/audio/SharedText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using Music::SharedText;

// A text moved from reads as empty, as the std::string it replaces does,
// whether it held its bytes in place or shared them; it takes a new text
// afterwards. A copy of a long text shares its bytes.
TEST(SharedTextTest, AMovedFromTextReadsAsEmpty) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {{"short", "short"}, {"long", std::string(1000, 'l')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedText from(c.text);
        const SharedText copy(from);
        EXPECT_EQ(copy.str().data() == from.str().data(), c.text.size() > 128);

        SharedText moved(std::move(from));
        EXPECT_EQ(moved, c.text);
        EXPECT_TRUE(from.empty());
        EXPECT_EQ(from.str(), "");
        EXPECT_EQ(from, SharedText());

        SharedText assigned("other");
        assigned = std::move(moved);
        EXPECT_EQ(assigned, c.text);
        EXPECT_EQ(moved.size(), 0u);
        EXPECT_EQ(moved + "", "");

        from = c.text;
        EXPECT_EQ(from, copy);
    }
}

}  // namespace
