// The DOS aliases of names that are no 8.3 name.
#include "fs/short_names.h"

#include <gtest/gtest.h>

namespace talvoren {
namespace {

TEST(ShortNames, AliasBasisFoldsLettersAndDropsBlanks) {
    const alias_basis basis = make_alias_basis("xyz file.zzz");
    EXPECT_EQ(basis.base, "XYZFIL");
    EXPECT_EQ(basis.extension, "ZZZ");
    EXPECT_EQ(make_alias(basis, 1), "XYZFIL~1.ZZZ");
}

}  // namespace
}  // namespace talvoren
