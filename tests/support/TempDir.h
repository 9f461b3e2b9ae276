#pragma once
// A fresh folder under the system's temporary directory for one test (or one
// fixture), removed with everything in it when the object goes. Throws when
// no folder can be made, which fails the test that asked.
//
//   tmtest::TempDir tmp("store");            // /tmp/tm-store-XXXXXX
//   FileUtils::getInstance().setWritablePath(tmp.str());
//   std::ofstream(tmp / "a.txt") << "text";
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace tmtest {

class TempDir {
public:
    explicit TempDir(const std::string& tag = "test") {
        std::string tmpl = (std::filesystem::temp_directory_path() / ("tm-" + tag + "-XXXXXX")).string();
        if (!::mkdtemp(&tmpl[0])) throw std::runtime_error("cannot make a temporary folder for " + tag);
        _path = tmpl;
    }
    ~TempDir() { remove(); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    TempDir(TempDir&& other) noexcept : _path(std::exchange(other._path, {})) {}
    TempDir& operator=(TempDir&& other) noexcept {
        if (this != &other) {
            remove();
            _path = std::exchange(other._path, {});
        }
        return *this;
    }

    const std::filesystem::path& path() const { return _path; }
    std::string str() const { return _path.string(); }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return _path / rel; }

    // Removes the folder now (also done by the destructor); errors are ignored.
    void remove() {
        if (_path.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
        _path.clear();
    }

private:
    std::filesystem::path _path;
};

} // namespace tmtest
