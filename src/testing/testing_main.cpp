// The main of every test program: the tests run with the user's folders
// (home, settings, log) in a private temporary folder, never in the home
// folder of whoever runs them, and with a temporary folder that exists.
#include <gtest/gtest.h>

#include "testing/testing.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    morvel::test::temp_base();  // a TMPDIR that names no folder is dropped first
    const morvel::test::PrivateUserFolders folders;
    return RUN_ALL_TESTS();
}
