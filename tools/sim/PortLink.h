// The simulator's port as the program sees it: a symbolic link named ttyULV<N> in the
// virtual port folder, pointing at the pty slave.
#pragma once

#include <string>

// <runtime folder>/ulvarn-ports, created when missing.
std::string PortFolder();

class PortLink {
public:
    PortLink() = default;
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;
    ~PortLink();

    // Links target under the first free ttyULV<N>, or under fixedName when it is not empty.
    // False with error set when no link could be made.
    bool Create(const std::string& target, const std::string& fixedName, std::string& error);
    // Removes the link if it still points at our target. Safe to call twice.
    void Remove();

    const std::string& name() const { return name_; }

private:
    bool TryName(const std::string& name, bool fixed, std::string& error);

    std::string folder_;
    std::string target_;
    std::string name_;
    int lockFd_ = -1;
};
