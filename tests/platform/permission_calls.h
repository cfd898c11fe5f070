// Stand-ins of the calls that change a file's owner, mode or ACL (fchown, fchmod, chmod,
// fsetxattr, setxattr), defined in this test program so that the platform library's calls
// (and libacl's, which the tests use) reach them first: each can note how the hidden file it
// concerned stood after it, or fail as on a file system without modes, and otherwise calls the C
// library's own.
#pragma once

#include <string>
#include <vector>

namespace permissioncalls {

/// How a file stood at one moment: its owner and group, and its access ACL as short text
/// with numeric ids ("u::rw-,g::r--,o::---" where it has none but its mode).
struct Moment {
    unsigned owner = 0, group = 0;
    std::string acl;
    bool byName = false; // the call named the file by its path, not by a descriptor
};

/// Starts noting, after each of those calls on a file whose name starts with ".", how it
/// stands.
void startWatching();
/// Stops noting and gives back what was noted, in order.
std::vector<Moment> stopWatching();

/// From now on, changing the mode of a file whose name starts with "." fails with `modeError`
/// (0: never), and setting its ACL with EOPNOTSUPP where `acls`, as on a file system that
/// holds no modes, or no ACLs.
void refusePermissions(int modeError, bool acls);

} // namespace permissioncalls
