// The lock file holds exactly the number of the process that holds the lock,
// whatever a program before it left there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "catalogue/lock.h"
#include "support/scripted_terminal.h"

namespace korvanel {
namespace {

using testing::readFileBytes;
using testing::TempDir;
using testing::writeFileBytes;

TEST(LockFile, HoldsOnlyTheOwnNumberWhateverWasLeftBefore) {
    const std::string own = std::to_string(static_cast<long>(::getpid())) + "\n";
    const std::string left[] = {
        "",                                      // a new file
        "7\n",                                   // a shorter number
        "1234567890123456789\n",                 // a longer one
        std::string(own.size() + 40, 'x'),       // anything, longer
        own.substr(0, own.size() - 1) + "99\n",  // the own number as a prefix
    };
    for (const std::string& before : left) {
        SCOPED_TRACE("left before: \"" + before + "\"");
        const TempDir dir;
        if (!before.empty()) writeFileBytes(dir.path / kLockFile, before);
        ASSERT_EQ(lockCatalogue(), std::nullopt);
        EXPECT_EQ(readFileBytes(dir.path / kLockFile), own);
    }
}

}  // namespace
}  // namespace korvanel
