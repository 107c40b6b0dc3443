// The patch library as the screens reach it through the machine: the same file as
// `syxbox library`, read until the first tag or favourite, and opened for writing only then.
#pragma once

#include <memory>
#include <string>

#include "library/library.h"
#include "machine/ports.h"

namespace app {

class ScreenLibrary : public machine::Library {
 public:
  // `add_command`: how the user makes this library, told when there is none.
  ScreenLibrary(std::string path, std::string add_command);
  ~ScreenLibrary() override;

  Answer find(const std::string& pattern, const std::string& tag, size_t skip, size_t limit, std::vector<Hit>& hits,
              int64_t& more, std::string& error) override;
  Answer patch(int64_t id, uint8_t* bytes, std::string& error) override;
  Answer change(int64_t id, Change change, const std::string& tag, std::string& error) override;

  bool writing() const { return writing_; }

 private:
  // The library open, for writing when `write`; else why not, in `error`.
  Answer open(bool write, std::string& error);
  Answer failed(const std::exception& e, std::string& error);

  std::string path_, add_command_;
  std::unique_ptr<syxbox::library::Library> library_;
  bool writing_ = false;
};

// The line the screens show when there is no library: how to make one.
std::string no_library_line(const std::string& add_command);

}  // namespace app
