#pragma once
#include <functional>
#include <string>

namespace testsupport {

// Runs `check` in a child process as a user who does not own the test's files, so file
// permissions apply even when the tests run as root (root reads and writes through them).
// As root the child becomes "nobody" (uid/gid 65534); as anyone else it keeps its user.
// The child's result comes back as the return value; `skipWhy` is set (and false returned)
// when the child cannot change user. Gtest assertions do not cross the fork: `check` returns
// false and prints what went wrong to stderr.
bool RunAsAnotherUser(const std::function<bool()>& check, std::string* skipWhy);

// Lets that user reach and read what is under `dir` (a TempDir is private to its owner).
void OpenUpForAnotherUser(const std::string& dir);

}  // namespace testsupport
