// A folder tree built in a temporary directory for a test and removed with everything in it afterwards.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tessaline::test {

// Makes a fresh directory under TMPDIR, or /tmp without it, and deletes it with its contents on
// destruction. The builders take paths relative to that root, create the folders leading to them
// and return the full path for the code under test. They ignore file system errors, so a test that
// depends on an entry has to check for it. They are const because they change the disk, not the
// object.
class TempTree {
public:
    TempTree()
    {
        std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/tessaline-tree-XXXXXX";
        // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        root_ = mkdtemp(buffer.data()) ? buffer.data() : "";
    }
    ~TempTree()
    {
        // Each folder is opened up before the increment that descends into it. Links are skipped
        // because chmod follows them and would change a target outside the tree.
        std::error_code ignored;
        // Unreadable folders made by a test become readable again, so that everything can go.
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            if (!it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0755);
        std::filesystem::remove_all(root_, ignored);
    }
    // A copy would remove the same tree a second time, while the other object still uses it.
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return relative.empty() ? root_ : root_ + "/" + relative; }

    std::string folder(const std::string& relative) const
    {
        std::error_code ignored;
        std::filesystem::create_directories(path(relative), ignored);
        return path(relative);
    }

    // Writes a file (its folders made first); returns its full path.
    std::string file(const std::string& relative, const std::vector<uint8_t>& bytes = {}) const
    {
        makeParent(relative);
        const std::string full = path(relative);
        if (std::FILE* f = std::fopen(full.c_str(), "wb")) {
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return full;
    }
    std::string file(const std::string& relative, const std::string& text) const
    {
        return file(relative, std::vector<uint8_t>(text.begin(), text.end()));
    }

    // The target is stored as given: a relative one resolves from the link's own folder, and it
    // need not exist, so dangling links and loops can be made.
    std::string link(const std::string& relative, const std::string& target) const
    {
        makeParent(relative);
        const int ignored = ::symlink(target.c_str(), path(relative).c_str());
        (void)ignored;
        return path(relative);
    }

    std::string fifo(const std::string& relative) const
    {
        makeParent(relative);
        ::mkfifo(path(relative).c_str(), 0644);
        return path(relative);
    }

private:
    void makeParent(const std::string& relative) const
    {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path(), ignored);
    }

    std::string root_;
};

} // namespace tessaline::test
