#include "app/screen_library.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "library/sqlite_db.h"

namespace app {

namespace lib = syxbox::library;
static_assert(std::tuple_size_v<lib::Patch> == machine::Library::kPatchBytes);

std::string no_library_line(const std::string& add_command) { return "No library: add files with " + add_command; }

ScreenLibrary::ScreenLibrary(std::string path, std::string add_command)
    : path_(std::move(path)), add_command_(std::move(add_command)) {}

ScreenLibrary::~ScreenLibrary() = default;

machine::Library::Answer ScreenLibrary::failed(const std::exception& e, std::string& error) {
  const auto* db = dynamic_cast<const lib::DbError*>(&e);
  if (db && db->kind == lib::DbError::Kind::Missing) {
    error = no_library_line(add_command_);
    return Answer::NoLibrary;
  }
  // A library that failed is opened afresh next time: it may have been mended meanwhile.
  library_.reset();
  writing_ = false;
  error = lib::library_failure(path_, e);
  return Answer::Failed;
}

machine::Library::Answer ScreenLibrary::open(bool write, std::string& error) {
  if (library_ && (writing_ || !write)) return Answer::Done;
  try {
    library_.reset();
    library_ = std::make_unique<lib::Library>(path_, write ? lib::Access::Write : lib::Access::Read);
    writing_ = write;
    return Answer::Done;
  } catch (const std::exception& e) {
    return failed(e, error);
  }
}

machine::Library::Answer ScreenLibrary::find(const std::string& pattern, const std::string& tag, size_t skip,
                                             size_t limit, std::vector<Hit>& hits, int64_t& more, std::string& error) {
  hits.clear();
  more = 0;
  lib::Filter filter;
  if (!tag.empty()) {
    const std::optional<std::string> name = lib::tag_name(tag);
    if (!name) {
      error = "no such tag as " + tag + ": 1-24 letters, digits and -";
      return Answer::Failed;
    }
    filter.tags.push_back(*name);
  }
  if (const Answer a = open(false, error); a != Answer::Done) return a;
  try {
    const lib::Page page = library_->find_page(pattern, filter, limit, skip);
    for (const lib::Entry& e : page.entries) hits.push_back({e.id, e.name, e.tags, e.fav});
    more = std::max<int64_t>(0, page.total - static_cast<int64_t>(skip + page.entries.size()));
    return Answer::Done;
  } catch (const std::exception& e) {
    return failed(e, error);
  }
}

machine::Library::Answer ScreenLibrary::patch(int64_t id, uint8_t* bytes, std::string& error) {
  if (const Answer a = open(false, error); a != Answer::Done) return a;
  try {
    const std::optional<lib::Patch> p = library_->patch(id);
    if (!p) {
      error = "no patch " + std::to_string(id) + " in the library";
      return Answer::Failed;
    }
    std::copy(p->begin(), p->end(), bytes);
    return Answer::Done;
  } catch (const std::exception& e) {
    return failed(e, error);
  }
}

machine::Library::Answer ScreenLibrary::change(int64_t id, Change change, const std::string& tag, std::string& error) {
  std::string stored;
  if (change == Change::Tag || change == Change::Untag) {
    const std::optional<std::string> name = lib::tag_name(tag);
    if (!name) {
      error = "not a tag: 1-24 letters, digits and -";
      return Answer::Failed;
    }
    stored = *name;
  }
  if (const Answer a = open(true, error); a != Answer::Done) return a;
  try {
    const bool on = change == Change::Tag || change == Change::Favourite;
    const std::vector<int64_t> missing =
        stored.empty() ? library_->set_mark({id}, lib::Mark::Fav, on) : library_->set_tag({id}, stored, on);
    if (!missing.empty()) {
      error = "no patch " + std::to_string(id) + " in the library";
      return Answer::Failed;
    }
    return Answer::Done;
  } catch (const std::exception& e) {
    return failed(e, error);
  }
}

}  // namespace app
