#include "library/library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <numeric>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "d50/parameters.h"
#include "library/library_schema.h"
#include "library/sqlite_db.h"

namespace syxbox::library {

namespace fs = std::filesystem;

namespace {

uint32_t big_endian(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// What SQLite would only find later, or would take for a new empty library: an empty
// file, a foreign one, one shorter than its header says. A write-ahead log left by a
// killed run may still hold the pages that the main file lacks, so the length is judged
// only without one.
void judge_file(const std::string& path, int64_t size) {
  auto damaged = [&](const std::string& why) { throw DbError(DbError::Kind::Damaged, why); };
  if (size == 0) damaged("the file is empty");
  uint8_t header[100] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(header), sizeof header);
  if (!in) damaged("the file is shorter than a database header");
  if (std::string_view(reinterpret_cast<const char*>(header), 16) != std::string_view("SQLite format 3\0", 16))
    damaged("it is not an SQLite database");
  uint32_t page_size = big_endian(header + 16, 2);
  if (page_size == 1) page_size = 65536;
  const uint32_t pages = big_endian(header + 28, 4);
  const bool pages_valid = big_endian(header + 24, 4) == big_endian(header + 92, 4);
  std::error_code ec;
  const auto wal = fs::file_size(path + "-wal", ec);
  const bool has_wal = !ec && wal > 0;
  const int64_t expected = static_cast<int64_t>(pages) * page_size;
  if (pages_valid && !has_wal && expected > size)
    damaged("it is cut short (" + std::to_string(size) + " of " + std::to_string(expected) + " bytes)");
}

int64_t one_integer(Db& db, std::string_view sql) {
  Statement s(db.handle(), sql);
  const int64_t v = s.step() ? s.integer(0) : 0;
  while (s.step()) {
  }
  return v;
}

// The same, for a statement run often: prepared once.
int64_t prepared_integer(Db& db, std::string_view sql) {
  Statement& s = db.prepared(sql);
  const int64_t v = s.step() ? s.integer(0) : 0;
  s.reset();
  return v;
}

// The row holding `stored` (whose content hashes to `hash`), if there is one.
std::optional<int64_t> find_stored(Db& db, std::string_view find_sql, int64_t hash, std::span<const uint8_t> stored) {
  Statement& find = db.prepared(find_sql);
  find.bind(1, hash);
  while (find.step()) {
    const auto body = find.blob(1);
    if (std::equal(body.begin(), body.end(), stored.begin(), stored.end())) {
      const int64_t id = find.integer(0);
      find.reset();
      return id;
    }
  }
  return std::nullopt;
}

// The same, added when there is none.
int64_t stored_id(Db& db, std::string_view find_sql, std::string_view add_sql, int64_t hash,
                  std::span<const uint8_t> stored) {
  if (const auto id = find_stored(db, find_sql, hash, stored)) return *id;
  db.prepared(add_sql).bind(1, hash).bind_blob(2, stored).run();
  return db.last_id();
}

bool unpack_sound(std::span<const uint8_t> body, Sound& sound) {
  return unpack7(body.data(), body.size(), sound.data(), sound.size());
}

// A stored body as a patch with a blank name; false when it is not whole.
bool body_patch(std::span<const uint8_t> body, Patch& patch) {
  Sound sound{};
  if (!unpack_sound(body, sound)) return false;
  patch = patch_from(sound, NameCodes{});
  return true;
}

std::span<const uint8_t> blob_arg(sqlite3_value* v) {
  return {static_cast<const uint8_t*>(sqlite3_value_blob(v)), static_cast<size_t>(sqlite3_value_bytes(v))};
}

// sound_key(body), same_sound(body, body): for the migration that knew sounds by their
// parameters. A body that is not whole keys as 0.
void sql_sound_key(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Patch p{};
  sqlite3_result_int64(ctx, body_patch(blob_arg(argv[0]), p) ? sound_key(p) : 0);
}
void sql_same_sound(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Patch a{}, b{};
  sqlite3_result_int(ctx, body_patch(blob_arg(argv[0]), a) && body_patch(blob_arg(argv[1]), b) && same_sound(a, b));
}

// A stored sound's check of its bytes: their content_hash in 32 bits, as SQLite keeps a
// small integer in 4 bytes.
int64_t sound_hash(const Sound& sound) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(content_hash(sound.data(), sound.size()))));
}

// sound_hash(body): for the migration that narrowed it. A body that is not whole hashes as
// 0, which check() then names.
void sql_sound_hash(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Sound sound{};
  sqlite3_result_int64(ctx, unpack_sound(blob_arg(argv[0]), sound) ? sound_hash(sound) : 0);
}

// pack7(blob): for the migration that packed the stored sounds.
void sql_pack7(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* p = static_cast<const uint8_t*>(sqlite3_value_blob(argv[0]));
  const auto packed = pack7(p, static_cast<size_t>(sqlite3_value_bytes(argv[0])));
  sqlite3_result_blob(ctx, packed.data(), static_cast<int>(packed.size()), SQLITE_TRANSIENT);
}

template <size_t N>
bool read_array(std::span<const uint8_t> blob, std::array<uint8_t, N>& out) {
  if (blob.size() != N) return false;
  std::copy(blob.begin(), blob.end(), out.begin());
  return true;
}

// Marks a file as a SYXBOX library, so that another program's database is never taken for
// one ("SyxB").
constexpr int64_t kApplicationId = 0x53797842;

// False where a read-only connection cannot read: the log's index beside the file can
// neither be opened nor made.
bool db_readable(Db& db) {
  const int rc = sqlite3_exec(db.handle(), "PRAGMA schema_version", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return true;
  if (rc == SQLITE_READONLY_CANTINIT || rc == SQLITE_READONLY_DIRECTORY || (rc & 0xFF) == SQLITE_CANTOPEN) return false;
  throw_db_error(db.handle(), rc, "");
}

// The settings of every connection to a library.
std::unique_ptr<Db> open_library(const std::string& path, Db::Mode mode, int busy_ms) {
  auto db = std::make_unique<Db>(path, mode, busy_ms);
  if (mode == Db::Mode::ReadOnly && !db_readable(*db)) {
    // Where the file may only be read and the log's index cannot be made beside it,
    // nobody can be writing it either: it is read as it is, unless a log holds pages.
    std::error_code ec;
    if (fs::file_size(path + "-wal", ec) > 0 && !ec)
      throw DbError(DbError::Kind::ReadOnly, "its log (" + path + "-wal) cannot be read where it may not be written");
    db = std::make_unique<Db>(path, Db::Mode::Immutable, busy_ms);
  }
  constexpr int kPure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3_create_function(db->handle(), "pack7", 1, kPure, nullptr, sql_pack7, nullptr, nullptr);
  sqlite3_create_function(db->handle(), "sound_key", 1, kPure, nullptr, sql_sound_key, nullptr, nullptr);
  sqlite3_create_function(db->handle(), "same_sound", 2, kPure, nullptr, sql_same_sound, nullptr, nullptr);
  sqlite3_create_function(db->handle(), "sound_hash", 1, kPure, nullptr, sql_sound_hash, nullptr, nullptr);
  // A reader never waits for a writer (the log is chosen when the library is made);
  // commits need no sync of their own, and a killed run loses no committed file.
  db->exec("PRAGMA synchronous = NORMAL");
  // An import touches index pages all over a large library: keep them in memory, and
  // write each back once for many files rather than once for a few.
  db->exec("PRAGMA cache_size = -65536");
  db->exec("PRAGMA wal_autocheckpoint = 10000");
  return db;
}

// A library, of this schema or an older one; or a database with nothing in it yet.
bool ours(Db& db, int64_t app, int64_t version) {
  if (app == kApplicationId) return true;
  if (app != 0) return false;
  Statement s(db.handle(),
              "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
  int tables = 0;
  size_t first = 0;
  bool foreign = false;
  while (s.step()) {
    const std::string name = s.text(0);
    ++tables;
    if (!is_library_table(name)) foreign = true;
    first += static_cast<size_t>(std::count(first_tables().begin(), first_tables().end(), name));
  }
  if (foreign) return false;
  return tables == 0 ? version == 0 : version > 0 && first == first_tables().size();
}

// Every step a library lacks, with the mark of a library, in one transaction.
void bring_up_to_date(Db& db) {
  const auto migrations = schema_migrations();
  WriteTransaction t(db);
  const int64_t version = one_integer(db, "PRAGMA user_version");  // another may have done it meanwhile
  for (int64_t v = version; v < schema_version(); ++v) db.exec(migrations[static_cast<size_t>(v)]);
  db.exec("PRAGMA user_version = " + std::to_string(schema_version()));
  db.exec("PRAGMA application_id = " + std::to_string(kApplicationId));
  t.commit();
}

// A file-name pattern as LIKE sees it, anywhere in the name.
std::string like_pattern(std::string_view text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '*') out += '%';
    else if (c == '?') out += '_';
    else {
      if (c == '%' || c == '_' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out + "%";
}

std::string why_not(const char* doing) { return std::string(doing) + ": " + std::strerror(errno); }

// A new library, built whole in a file of its own beside `path` and linked into place:
// whoever opens `path` meanwhile finds no library or a whole one, never one half made.
// When another made it first, theirs is kept.
void make_library(const std::string& path, int busy_ms) {
  const fs::path parent = fs::path(path).parent_path();
  std::error_code ec;
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (ec) throw DbError(DbError::Kind::Other, "cannot make its directory: " + ec.message());
  std::string made = path + ".new-XXXXXX";
  const int fd = ::mkstemp(made.data());
  if (fd < 0) throw DbError(errno == ENOSPC ? DbError::Kind::Full : DbError::Kind::Other, why_not("cannot make it"));
  ::close(fd);
  struct Gone {
    const std::string& made;
    ~Gone() {
      for (const char* end : {"", "-wal", "-shm"}) ::unlink((made + end).c_str());
    }
  } gone{made};
  {
    auto db = open_library(made, Db::Mode::ReadWrite, busy_ms);
    Statement(db->handle(), "PRAGMA journal_mode = WAL").run();
    bring_up_to_date(*db);
  }  // the last connection gone: its log is written into the file and removed
  if (::link(made.c_str(), path.c_str()) == 0 || errno == EEXIST) return;
  // A file system without hard links.
  if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0 || errno == EEXIST) return;
  throw DbError(errno == ENOSPC ? DbError::Kind::Full : DbError::Kind::Other, why_not("cannot make it"));
}

}  // namespace

Library::Library(const std::string& path, Access access, int busy_ms) : path_(path), busy_ms_(busy_ms) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) throw DbError(DbError::Kind::Other, std::strerror(errno));
    if (access != Access::Create) throw DbError(DbError::Kind::Missing, "there is none");
    make_library(path, busy_ms);
    if (::stat(path.c_str(), &st) != 0) throw DbError(DbError::Kind::Other, std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) throw DbError(DbError::Kind::Other, "it is not a regular file");
  judge_file(path, st.st_size);
  db_ = open_library(path, access == Access::Read ? Db::Mode::ReadOnly : Db::Mode::ReadWrite, busy_ms);

  const int64_t app = one_integer(*db_, "PRAGMA application_id");
  const int64_t version = one_integer(*db_, "PRAGMA user_version");
  if (!ours(*db_, app, version)) throw DbError(DbError::Kind::Other, "it is a database of something else");
  if (version > schema_version())
    throw DbError(DbError::Kind::Other, "it was made by a newer SYXBOX (schema " + std::to_string(version) +
                                            ", this one knows " + std::to_string(schema_version()) + ")");
  if (version == 0 && access != Access::Create)
    throw DbError(DbError::Kind::Other, "it is an empty database, not yet a library (syxbox library add makes it one)");
  if (version < schema_version() || (app == 0 && access != Access::Read)) {
    if (access == Access::Read) db_ = open_library(path, Db::Mode::ReadWrite, busy_ms);
    bring_up_to_date(*db_);
  }
}

Library::~Library() = default;

bool Library::has_file(const std::string& path, int64_t hash) {
  Statement& s = db_->prepared("SELECT 1 FROM files WHERE path = ?1 AND hash = ?2");
  const bool found = s.bind(1, path).bind(2, hash).step();
  s.reset();
  return found;
}

std::string disk_path_of(const std::string& place) {
  const size_t hash = place.rfind('#');
  if (hash == std::string::npos || hash + 1 == place.size()) return place;
  for (size_t i = hash + 1; i < place.size(); ++i)
    if (place[i] < '0' || place[i] > '9') return place;
  return place.substr(0, hash);
}

std::vector<std::string> Library::places_of(const std::string& disk_path) {
  Statement& s = db_->prepared("SELECT path FROM files WHERE path = ?1 OR (path >= ?2 AND path < ?3) ORDER BY path");
  s.bind(1, disk_path).bind(2, disk_path + '#').bind(3, disk_path + '$');  // '$' is the byte after '#'
  std::vector<std::string> out;
  while (s.step()) {
    std::string path = s.text(0);
    if (disk_path_of(path) == disk_path) out.push_back(std::move(path));
  }
  return out;
}

int64_t Library::sound_id(const Sound& sound) {
  const std::vector<uint8_t> body = pack7(sound.data(), sound.size());
  const Patch patch = patch_from(sound, NameCodes{});
  const int64_t key = sound_key(patch);
  // The body itself, or else the sound of the first body alike in every parameter, or a
  // sound of its own.
  std::optional<int64_t> identity;
  Statement& alike = db_->prepared("SELECT id, body, identity FROM sounds WHERE key = ?1");
  alike.bind(1, key);
  while (alike.step()) {
    const auto stored = alike.blob(1);
    if (std::equal(stored.begin(), stored.end(), body.begin(), body.end())) {
      const int64_t id = alike.integer(0);
      alike.reset();
      return id;
    }
    Patch other{};
    if (!identity && body_patch(stored, other) && same_sound(patch, other)) identity = alike.integer(2);
  }
  const int64_t id = prepared_integer(*db_, "SELECT coalesce(max(id), 0) + 1 FROM sounds");
  db_->prepared("INSERT INTO sounds (id, hash, body, key, identity) VALUES (?1, ?2, ?3, ?4, ?5)")
      .bind(1, id)
      .bind(2, sound_hash(sound))
      .bind_blob(3, body)
      .bind(4, key)
      .bind(5, identity.value_or(id))
      .run();
  return id;
}

int64_t Library::tail_id(const BankTail& tail) {
  return stored_id(*db_, "SELECT id, body FROM bank_tails WHERE hash = ?1",
                   "INSERT INTO bank_tails (hash, body) VALUES (?1, ?2)", content_hash(tail.data(), tail.size()), tail);
}

std::optional<WriteTransaction> Library::own_write() {
  if (!batching_) return std::optional<WriteTransaction>(std::in_place, *db_);
  if (!batch_) batch_ = std::make_unique<WriteTransaction>(*db_);
  return std::nullopt;
}

void Library::batch_wrote(bool failed) {
  if (failed) {
    batch_.reset();
    batch_files_ = 0;
  } else if (++batch_files_ >= kBatchFiles) {
    batch_->commit();
    batch_.reset();
    batch_files_ = 0;
  }
}

Library::Batch::Batch(Library& library) : library_(library) { library_.batching_ = true; }

Library::Batch::~Batch() {
  library_.batch_.reset();
  library_.batch_files_ = 0;
  library_.batching_ = false;
}

void Library::Batch::commit() {
  if (library_.batch_) library_.batch_->commit();
  library_.batch_.reset();
  library_.batch_files_ = 0;
}

Library::Added Library::add_file(const FileIdentity& file, const FileContents& contents) {
  space_.reset();
  std::optional<WriteTransaction> own = own_write();
  if (own) return add_file_within(file, contents, &*own);
  try {
    const Added added = add_file_within(file, contents, nullptr);
    batch_wrote(false);
    return added;
  } catch (...) {
    batch_wrote(true);
    throw;
  }
}

Library::Added Library::add_file_within(const FileIdentity& file, const FileContents& contents, WriteTransaction* own) {
  Added added;
  // References are kept by these writes alone (check() looks at them): enforcing them
  // would give every statement a journal of its own.
  // The file changed since it was added: what only it gave goes with it.
  const Removed replaced = forget_files(file.path, false);
  Statement& add_file =
      db_->prepared("INSERT INTO files (path, hash, size, is_bank, tail_id, added_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  add_file.bind(1, file.path).bind(2, file.hash).bind(3, file.size).bind(4, contents.bank_tail ? 1 : 0);
  if (contents.bank_tail) add_file.bind(5, tail_id(*contents.bank_tail));
  add_file.bind(6, file.added_at).run();
  const int64_t file_id = db_->last_id();

  const int64_t last_patch = prepared_integer(*db_, "SELECT coalesce(max(id), 0) FROM patches");
  // A sound and a name are one patch: the library keeps them so, no index does.
  Statement& find_patch = db_->prepared("SELECT id FROM patches WHERE sound_id = ?1 AND name_codes = ?2");
  Statement& add_patch = db_->prepared("INSERT INTO patches (sound_id, name_codes, name) VALUES (?1, ?2, ?3)");
  Statement& add_place = db_->prepared("INSERT INTO places (file_id, number, patch_id) VALUES (?1, ?2, ?3)");
  for (const auto& p : contents.patches) {
    const int64_t sound = sound_id(sound_of(p.bytes));
    const NameCodes name = name_codes_of(p.bytes);
    int64_t patch_id = 0;
    if (find_patch.bind(1, sound).bind_blob(2, name).step()) {
      patch_id = find_patch.integer(0);
      find_patch.reset();
    } else {
      add_patch.bind(1, sound).bind_blob(2, name).bind(3, decoded_name(name)).run();
      patch_id = db_->last_id();
      ++added.new_patches;
    }
    add_place.bind(1, file_id).bind(2, p.number).bind(3, patch_id).run();
    ++added.new_places;
  }
  db_->prepared("INSERT INTO patch_names (rowid, name) SELECT id, name FROM patches WHERE id > ?1")
      .bind(1, last_patch)
      .run();
  if (replaced.files > 0) drop_unplaced();
  if (own) own->commit();
  return added;
}

Library::Removed Library::forget_files(const std::string& path, bool under) {
  Removed r;
  // A directory's files: every path from its name and a '/' up to its name and a '0', the
  // byte after '/'.
  // With `under`, the places "PATH#N" of a .syx of several banks go with PATH too.
  Statement& files = db_->prepared(
      "SELECT id, path FROM files WHERE path = ?1 OR (?2 AND path >= ?3 AND path < ?4) "
      "OR (?2 AND path >= ?5 AND path < ?6)");
  const std::string from = path.ends_with('/') ? path : path + '/';
  const std::string to = from.substr(0, from.size() - 1) + '0';
  std::vector<int64_t> ids;
  files.bind(1, path).bind(2, under ? 1 : 0).bind(3, from).bind(4, to).bind(5, path + '#').bind(6, path + '$');
  while (files.step()) {
    const std::string found = files.text(1);
    if (found == path || found.starts_with(from) || disk_path_of(found) == path) ids.push_back(files.integer(0));
  }
  if (ids.empty()) return r;
  Statement& places = db_->prepared("DELETE FROM places WHERE file_id = ?1");
  Statement& file = db_->prepared("DELETE FROM files WHERE id = ?1");
  for (const int64_t id : ids) {
    places.bind(1, id).run();
    r.places += sqlite3_changes(db_->handle());
    file.bind(1, id).run();
  }
  r.files = static_cast<int64_t>(ids.size());
  return r;
}

int64_t Library::drop_unplaced() {
  const int64_t before = one_integer(*db_, "SELECT count(*) FROM patches");
  db_->exec(
      "INSERT INTO patch_names (patch_names, rowid, name) "
      "SELECT 'delete', id, name FROM patches WHERE id NOT IN (SELECT patch_id FROM places);"
      "DELETE FROM patches WHERE id NOT IN (SELECT patch_id FROM places);"
      "DELETE FROM tags WHERE patch_id NOT IN (SELECT id FROM patches);"
      "DELETE FROM sounds WHERE id NOT IN (SELECT sound_id FROM patches);"
      "DELETE FROM bank_tails WHERE id NOT IN (SELECT tail_id FROM files WHERE tail_id IS NOT NULL);");
  return before - one_integer(*db_, "SELECT count(*) FROM patches");
}

Library::Removed Library::remove(const std::string& path, bool under) {
  space_.reset();
  std::optional<WriteTransaction> own = own_write();
  try {
    Removed r = forget_files(path, under);
    if (r.files > 0) r.patches = drop_unplaced();
    if (own) own->commit();
    else if (r.files > 0) batch_wrote(false);
    return r;
  } catch (...) {
    if (!own) batch_wrote(true);
    throw;
  }
}

bool Library::all_patches(const std::vector<int64_t>& ids, std::vector<int64_t>& missing) {
  Statement& s = db_->prepared("SELECT 1 FROM patches WHERE id = ?1");
  missing.clear();
  for (const int64_t id : ids) {
    if (!s.bind(1, id).step()) missing.push_back(id);
    else s.reset();
  }
  return missing.empty();
}

std::vector<int64_t> Library::set_tag(const std::vector<int64_t>& ids, const std::string& tag, bool on) {
  WriteTransaction t(*db_);
  std::vector<int64_t> missing;
  if (!all_patches(ids, missing)) return missing;
  Statement& s = db_->prepared("INSERT OR REPLACE INTO tags (tag, patch_id, state) VALUES (?1, ?2, ?3)");
  for (const int64_t id : ids) s.bind(1, tag).bind(2, id).bind(3, on ? 1 : 0).run();
  t.commit();
  return missing;
}

std::vector<int64_t> Library::set_mark(const std::vector<int64_t>& ids, Mark mark, bool on) {
  space_.reset();
  WriteTransaction t(*db_);
  std::vector<int64_t> missing;
  if (!all_patches(ids, missing)) return missing;
  Statement& s = db_->prepared(mark == Mark::Fav ? "UPDATE patches SET fav = ?2 WHERE id = ?1"
                                                 : "UPDATE patches SET hidden = ?2 WHERE id = ?1");
  for (const int64_t id : ids) s.bind(1, id).bind(2, on ? 1 : 0).run();
  t.commit();
  return missing;
}

std::vector<std::pair<std::string, int64_t>> Library::tag_counts() {
  Statement& s = db_->prepared("SELECT tag, count(*) FROM tags WHERE state > 0 GROUP BY tag ORDER BY tag");
  std::vector<std::pair<std::string, int64_t>> out;
  while (s.step()) out.emplace_back(s.text(0), s.integer(1));
  return out;
}

std::vector<std::pair<std::string, int64_t>> Library::autotag(const std::vector<TagRule>& rules) {
  WriteTransaction t(*db_);
  db_->exec("DELETE FROM tags WHERE state = 2");
  // A row of the user's, set or taken off, is left as it is.
  Statement& s = db_->prepared(
      "INSERT OR IGNORE INTO tags (tag, patch_id, state) SELECT ?1, id, 2 FROM patches WHERE name LIKE ?2 ESCAPE '\\'");
  for (const TagRule& rule : rules)
    for (const std::string& pattern : rule.patterns) s.bind(1, rule.tag).bind(2, like_pattern(pattern)).run();
  Statement& counts = db_->prepared("SELECT tag, count(*) FROM tags WHERE state = 2 GROUP BY tag ORDER BY tag");
  std::vector<std::pair<std::string, int64_t>> out;
  while (counts.step()) out.emplace_back(counts.text(0), counts.integer(1));
  t.commit();
  return out;
}

std::vector<FileIdentity> Library::files() {
  Statement& s = db_->prepared("SELECT path, hash, size, added_at FROM files ORDER BY path");
  std::vector<FileIdentity> out;
  while (s.step()) out.push_back({s.text(0), s.integer(1), s.integer(2), s.integer(3)});
  return out;
}

namespace {

// Rows of (patch id, name, path, number, added_at[, group]) in order, gathered as entries.
template <typename OnEntry>
void gather(Statement& s, OnEntry on_entry) {
  Entry e;
  int64_t group = 0;
  bool have = false;
  while (s.step()) {
    const int64_t id = s.integer(0);
    if (!have || id != e.id) {
      if (have) on_entry(group, std::move(e));
      e = Entry{id, s.text(1), {}, {}, false, false};
      group = s.integer(5);
      have = true;
    }
    e.places.push_back({std::make_shared<const std::string>(s.text(2)), static_cast<int>(s.integer(3)), s.integer(4)});
  }
  if (have) on_entry(group, std::move(e));
}

constexpr std::string_view kEntryColumns =
    "SELECT p.id, p.name, f.path, pl.number, f.added_at, p.sound_id FROM patches p "
    "JOIN places pl ON pl.patch_id = p.id JOIN files f ON f.id = pl.file_id ";

std::vector<std::string> split_tags(const std::string& joined) {
  std::vector<std::string> tags;
  for (size_t at = 0; at < joined.size();) {
    const size_t end = std::min(joined.find(' ', at), joined.size());
    tags.push_back(joined.substr(at, end - at));
    at = end + 1;
  }
  std::sort(tags.begin(), tags.end());
  return tags;
}

// The name index's query for the three-letter runs of `text`, each run as its every three
// letters (a name holding the run holds them all); empty when there is no such run, or
// when a letter past ASCII could be cut apart in the middle. The index only narrows the
// names down: LIKE then judges each one as a full read would. The threes that a whole
// name has room for are enough to narrow with; a longer text would only be slower.
std::string trigram_query(std::string_view text) {
  constexpr int kMostThrees = d50::kPatchNameChars - 2;
  std::string query;
  int threes = 0;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) return "";
    if (i < text.size() && text[i] != '*' && text[i] != '?') continue;
    for (size_t t = start; t + 3 <= i && threes < kMostThrees; ++t, ++threes) {
      query += query.empty() ? "\"" : " AND \"";
      for (char c : text.substr(t, 3)) query += c == '"' ? std::string("\"\"") : std::string(1, c);
      query += '"';
    }
    start = i + 1;
  }
  return query;
}

}  // namespace

std::vector<Entry> Library::find(std::string_view text, const Filter& filter) {
  return find_between(text, filter, 0, std::numeric_limits<int64_t>::max());
}

std::vector<Entry> Library::find_between(std::string_view text, const Filter& filter, int64_t first, int64_t last) {
  // Rows come in patch order, a patch's places one after the other; a find through the
  // index reads only the names it narrowed down to, any other reads every name once.
  const std::string trigrams = trigram_query(text);
  constexpr std::string_view kColumns =
      "SELECT p.id, p.name, pl.file_id, pl.number, p.fav, p.hidden, "
      "(SELECT group_concat(tag, ' ') FROM tags t WHERE t.patch_id = p.id AND t.state > 0) ";
  std::string where = " AND p.name LIKE ?2 ESCAPE '\\'";
  if (!filter.hidden) where += " AND NOT p.hidden";
  if (filter.fav) where += " AND p.fav";
  for (size_t i = 0; i < filter.tags.size(); ++i)
    where += " AND p.id IN (SELECT patch_id FROM tags WHERE tag = ?" + std::to_string(3 + i) + " AND state > 0)";
  const int range = 3 + static_cast<int>(filter.tags.size());
  where += " AND p.id >= ?" + std::to_string(range) + " AND p.id <= ?" + std::to_string(range + 1);
  Statement& s = db_->prepared(
      trigrams.empty()
          ? std::string(kColumns) + "FROM patches p CROSS JOIN places pl ON pl.patch_id = p.id WHERE 1" + where +
                " ORDER BY p.id"
          : std::string(kColumns) +
                "FROM patch_names n CROSS JOIN patches p ON p.id = n.rowid CROSS JOIN places pl ON pl.patch_id = p.id "
                "WHERE patch_names MATCH ?1" +
                where + " ORDER BY n.rowid");
  if (!trigrams.empty()) s.bind(1, trigrams);
  s.bind(2, like_pattern(text));
  for (size_t i = 0; i < filter.tags.size(); ++i) s.bind(static_cast<int>(3 + i), filter.tags[i]);
  s.bind(range, first).bind(range + 1, last);
  // A few files hold the places of many patches: each is read once. A place whose file is
  // missing (a damaged library) is left out, and so is a patch found nowhere else.
  Statement& file = db_->prepared("SELECT path, added_at FROM files WHERE id = ?1");
  std::unordered_map<int64_t, std::optional<Place>> files;
  auto file_place = [&](int64_t file_id) -> const std::optional<Place>& {
    auto it = files.find(file_id);
    if (it != files.end()) return it->second;
    std::optional<Place> p;
    if (file.bind(1, file_id).step()) {
      p = Place{std::make_shared<const std::string>(file.text(0)), 0, file.integer(1)};
      file.reset();
    }
    return files.emplace(file_id, std::move(p)).first->second;
  };
  std::vector<Entry> out;
  auto finish = [&out] {
    if (out.empty()) return;
    auto& places = out.back().places;
    if (places.empty()) out.pop_back();
    else if (places.size() > 1)
      std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        return a.file != b.file && a.path() != b.path() ? a.path() < b.path() : a.number < b.number;
      });
  };
  while (s.step()) {
    const int64_t id = s.integer(0);
    if (out.empty() || out.back().id != id) {
      finish();
      out.push_back({id, s.text(1), {}, split_tags(s.text(6)), s.integer(4) != 0, s.integer(5) != 0});
    }
    const auto& at = file_place(s.integer(2));
    if (!at) continue;
    out.back().places.push_back(*at);
    out.back().places.back().number = static_cast<int>(s.integer(3));
  }
  finish();
  return out;
}

std::vector<std::vector<Entry>> Library::dupes() {
  Statement& s = db_->prepared(
      "SELECT p.id, p.name, f.path, pl.number, f.added_at, s.identity FROM patches p JOIN sounds s ON s.id = "
      "p.sound_id "
      "JOIN places pl ON pl.patch_id = p.id JOIN files f ON f.id = pl.file_id "
      "WHERE s.identity IN (SELECT s.identity FROM patches p JOIN sounds s ON s.id = p.sound_id "
      "GROUP BY s.identity HAVING count(*) > 1) ORDER BY s.identity, p.id, f.path, pl.number");
  std::vector<std::vector<Entry>> out;
  int64_t last = -1;
  gather(s, [&](int64_t group, Entry e) {
    if (out.empty() || group != last) out.emplace_back();
    last = group;
    out.back().push_back(std::move(e));
  });
  return out;
}

Entry Library::entry(int64_t id) {
  Statement& s = db_->prepared(std::string(kEntryColumns) + "WHERE p.id = ?1 ORDER BY f.path, pl.number");
  s.bind(1, id);
  Entry out;
  gather(s, [&](int64_t, Entry e) { out = std::move(e); });
  Statement& marks = db_->prepared(
      "SELECT fav, hidden, (SELECT group_concat(tag, ' ') FROM tags t WHERE t.patch_id = p.id AND t.state > 0) "
      "FROM patches p WHERE id = ?1");
  if (marks.bind(1, id).step()) {
    out.fav = marks.integer(0) != 0, out.hidden = marks.integer(1) != 0;
    out.tags = split_tags(marks.text(2));
    marks.reset();
  }
  return out;
}

std::optional<std::array<ToneGroup, 2>> Library::tones(int64_t id) {
  const auto mine = patch(id);
  if (!mine) return std::nullopt;
  const SoundSpace& sp = space();
  std::array<ToneGroup, 2> out;
  for (const Tone tone : kTones) {
    ToneGroup& group = out[tone == Tone::Upper ? 0 : 1];
    group.name = tone_name(*mine, tone);
    const int64_t key = tone_key(*mine, tone);
    std::vector<std::pair<int64_t, Tone>> uses;
    for (size_t r = 0; r < sp.size(); ++r)
      for (const Tone theirs : kTones) {
        if (sp.tone_key(r, theirs) != key) continue;
        for (const auto& p : sp.patches(r)) {
          if (p.id == id || p.hidden) continue;
          const auto other = patch(p.id);
          if (other && same_tone(*mine, tone, *other, theirs)) uses.emplace_back(p.id, theirs);
        }
      }
    std::sort(uses.begin(), uses.end());
    for (const auto& [patch_id, theirs] : uses) group.uses.push_back({entry(patch_id), theirs});
  }
  return out;
}

std::vector<ToneGroup> Library::tone_dupes() {
  // Each tone's uses by key, then told apart by their parameters.
  const SoundSpace& sp = space();
  std::unordered_map<int64_t, std::vector<std::pair<size_t, Tone>>> by_key;
  for (size_t r = 0; r < sp.size(); ++r)
    for (const Tone tone : kTones) by_key[sp.tone_key(r, tone)].emplace_back(r, tone);
  struct Use {
    int64_t key;
    int64_t patch_id;
    Tone tone;
    Patch patch;
  };
  std::vector<Use> uses;
  for (const auto& [key, places] : by_key) {
    std::unordered_set<int64_t> patches;
    for (const auto& [row, tone] : places)
      for (const auto& p : sp.patches(row))
        if (!p.hidden) patches.insert(p.id);
    if (patches.size() < 2) continue;
    for (const auto& [row, tone] : places)
      for (const auto& p : sp.patches(row))
        if (!p.hidden)
          if (const auto bytes = patch(p.id)) uses.push_back({key, p.id, tone, *bytes});
  }
  std::sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) {
    return std::tie(a.key, a.patch_id, a.tone) < std::tie(b.key, b.patch_id, b.tone);
  });
  std::vector<ToneGroup> out;
  for (size_t from = 0; from < uses.size();) {
    size_t to = from;
    while (to < uses.size() && uses[to].key == uses[from].key) ++to;
    std::vector<bool> taken(to - from, false);
    for (size_t i = from; i < to; ++i) {
      if (taken[i - from]) continue;
      std::vector<size_t> alike;
      for (size_t j = i; j < to; ++j)
        if (!taken[j - from] && same_tone(uses[i].patch, uses[i].tone, uses[j].patch, uses[j].tone)) {
          taken[j - from] = true;
          alike.push_back(j);
        }
      const bool several =
          std::any_of(alike.begin(), alike.end(), [&](size_t j) { return uses[j].patch_id != uses[i].patch_id; });
      if (!several) continue;
      ToneGroup g{tone_name(uses[i].patch, uses[i].tone), {}};
      for (const size_t j : alike) g.uses.push_back({entry(uses[j].patch_id), uses[j].tone});
      out.push_back(std::move(g));
    }
    from = to;
  }
  // In the order of their first patch.
  std::sort(out.begin(), out.end(),
            [](const ToneGroup& a, const ToneGroup& b) { return a.uses[0].entry.id < b.uses[0].entry.id; });
  return out;
}

const SoundSpace& Library::space() {
  if (space_) return *space_;
  auto space = std::make_unique<SoundSpace>();
  Statement& s = db_->prepared("SELECT identity, body FROM sounds ORDER BY id");
  std::unordered_set<int64_t> seen;
  while (s.step()) {
    Patch p{};
    if (seen.insert(s.integer(0)).second && body_patch(s.blob(1), p)) space->add(s.integer(0), p);
  }
  Statement& patches = db_->prepared(
      "SELECT s.identity, p.id, p.hidden FROM patches p JOIN sounds s ON s.id = p.sound_id ORDER BY p.id");
  while (patches.step()) space->add_patch(patches.integer(0), patches.integer(1), patches.integer(2) != 0);
  space_ = std::move(space);
  return *space_;
}

Page Library::find_page(std::string_view text, const Filter& filter, size_t limit, size_t skip) {
  Page page;
  if (filter.where.empty()) {
    page.entries = find(text, filter);
    page.total = static_cast<int64_t>(page.entries.size());
    const auto passed = static_cast<std::ptrdiff_t>(std::min(skip, page.entries.size()));
    page.entries.erase(page.entries.begin(), page.entries.begin() + passed);
    if (page.entries.size() > limit) page.entries.resize(limit);
    return page;
  }
  const SoundSpace& sp = space();
  const std::vector<uint8_t> meets = sp.meets(filter.where);
  if (!text.empty() || !filter.tags.empty() || filter.fav) {
    // The name and the tags narrow first, in the database; the values judge what is left.
    Filter rest = filter;
    rest.where.clear();
    for (Entry& e : find(text, rest)) {
      const size_t row = sp.row_of_patch(e.id);
      if (row == sp.size() || !meets[row]) continue;
      if (static_cast<size_t>(page.total) >= skip && page.entries.size() < limit) page.entries.push_back(std::move(e));
      ++page.total;
    }
    return page;
  }
  SoundSpace::FirstPatches first = sp.first_patches(meets, filter.hidden, skip + limit);
  first.ids.erase(first.ids.begin(), first.ids.begin() + static_cast<std::ptrdiff_t>(std::min(skip, first.ids.size())));
  page.total = first.total;
  page.entries = entries_of(first.ids);
  return page;
}

std::vector<Entry> Library::entries_of(const std::vector<int64_t>& ids) {
  // Ids close together are read in one go, as find reads them; others one by one.
  std::vector<Entry> out;
  if (ids.empty()) return out;
  if (ids.back() - ids.front() > 4 * static_cast<int64_t>(ids.size())) {
    for (const int64_t id : ids) out.push_back(entry(id));
    return out;
  }
  std::unordered_map<int64_t, Entry> found;
  for (Entry& e : find_between("", {{}, false, true, {}}, ids.front(), ids.back())) found.emplace(e.id, std::move(e));
  for (const int64_t id : ids)
    if (auto it = found.find(id); it != found.end()) out.push_back(std::move(it->second));
  return out;
}

std::optional<std::vector<Near>> Library::similar(int64_t id, size_t limit) {
  const auto mine = patch(id);
  if (!mine) return std::nullopt;
  const SoundSpace& sp = space();
  const std::vector<uint32_t> d = sp.distances(*mine);
  std::vector<size_t> order(d.size());
  std::iota(order.begin(), order.end(), size_t{0});
  auto by_distance = [&](size_t a, size_t b) { return d[a] != d[b] ? d[a] < d[b] : a < b; };
  // Most sounds have a patch or two: a few more sounds than asked for are enough, unless
  // many of them are hidden.
  size_t sorted = std::min(order.size(), limit + 8);
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(sorted), order.end(), by_distance);
  std::vector<Near> out;
  for (size_t i = 0; i < order.size() && out.size() < limit; ++i) {
    if (i == sorted) {
      sorted = order.size();
      std::sort(order.begin() + static_cast<std::ptrdiff_t>(i), order.end(), by_distance);
    }
    for (const auto& p : sp.patches(order[i]))
      if (p.id != id && !p.hidden && out.size() < limit) out.push_back({entry(p.id), units(d[order[i]])});
  }
  return out;
}

std::vector<std::vector<Near>> Library::near_groups(double most) {
  const SoundSpace& sp = space();
  const auto limit = static_cast<uint32_t>(std::min(most, 1e4) * SoundSpace::kUnit);
  std::vector<std::vector<Near>> out;
  for (const auto& rows : sp.groups_within(limit)) {
    std::vector<Near> group;
    std::optional<Patch> first;
    for (const size_t row : rows)
      for (const auto& p : sp.patches(row)) {
        if (p.hidden) continue;
        const auto bytes = patch(p.id);
        if (!first) first = bytes;
        group.push_back({entry(p.id), units(sp.distance(*first, *bytes))});
      }
    if (group.size() > 1) out.push_back(std::move(group));
  }
  return out;
}

std::optional<Patch> Library::patch(int64_t id) {
  Statement& s =
      db_->prepared("SELECT s.body, p.name_codes FROM patches p JOIN sounds s ON s.id = p.sound_id WHERE p.id = ?1");
  if (!s.bind(1, id).step()) return std::nullopt;
  Sound sound{};
  NameCodes name{};
  const bool whole = unpack_sound(s.blob(0), sound) && read_array(s.blob(1), name);
  s.reset();
  if (!whole) throw DbError(DbError::Kind::Damaged, "patch " + std::to_string(id) + " is not whole");
  return patch_from(sound, name);
}

std::optional<BankArea> Library::bank(const std::string& path) {
  Statement& f = db_->prepared(
      "SELECT f.id, t.body FROM files f JOIN bank_tails t ON t.id = f.tail_id "
      "WHERE f.is_bank AND (?1 = '' OR f.path = ?1) ORDER BY f.id LIMIT 1");
  if (!f.bind(1, path).step()) return std::nullopt;
  const int64_t file_id = f.integer(0);
  BankArea area{};
  BankTail tail{};
  const bool tail_whole = read_array(f.blob(1), tail);
  f.reset();
  if (!tail_whole) throw DbError(DbError::Kind::Damaged, "the rest of a bank is not whole");
  put_tail(area, tail);
  Statement& p = db_->prepared("SELECT number, patch_id FROM places WHERE file_id = ?1 AND number < 64");
  std::vector<std::pair<int, int64_t>> numbers;
  p.bind(1, file_id);
  while (p.step()) numbers.emplace_back(static_cast<int>(p.integer(0)), p.integer(1));
  if (numbers.size() != d50::kPatchCount) throw DbError(DbError::Kind::Damaged, "a bank lacks some of its patches");
  for (auto [n, id] : numbers) {
    const auto patch_bytes = patch(id);
    if (!patch_bytes) throw DbError(DbError::Kind::Damaged, "a bank's patch is missing");
    put_patch(area, n, *patch_bytes);
  }
  return area;
}

Stats Library::stats() {
  Stats st;
  st.banks = one_integer(*db_, "SELECT count(*) FROM files WHERE is_bank");
  st.patch_files = one_integer(*db_, "SELECT count(*) FROM files WHERE NOT is_bank");
  st.patches = one_integer(*db_, "SELECT count(*) FROM patches");
  st.sounds = one_integer(*db_, "SELECT count(DISTINCT identity) FROM sounds");
  st.places = one_integer(*db_, "SELECT count(*) FROM places");
  st.dupe_groups =
      one_integer(*db_,
                  "SELECT count(*) FROM (SELECT s.identity FROM patches p JOIN sounds s ON s.id = p.sound_id "
                  "GROUP BY s.identity HAVING count(*) > 1)");
  st.bytes = one_integer(*db_, "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size");
  return st;
}

CheckReport Library::check() {
  CheckReport r;
  {
    Statement s(db_->handle(), "PRAGMA integrity_check");
    while (s.step())
      if (s.text(0) != "ok") r.problems.push_back("database: " + s.text(0));
  }
  {
    Statement s(db_->handle(), "PRAGMA foreign_key_check");
    while (s.step()) r.problems.push_back("a row of " + s.text(0) + " refers to a missing " + s.text(2));
  }
  // The name index's own check is a write as SQLite sees it: a library opened only to be
  // read has it made on a connection of its own, where the file may be written.
  constexpr std::string_view kNameCheck = "INSERT INTO patch_names (patch_names) VALUES ('integrity-check')";
  try {
    if (sqlite3_db_readonly(db_->handle(), "main") != 1) db_->exec(kNameCheck);
    else open_library(path_, Db::Mode::ReadWrite, busy_ms_)->exec(kNameCheck);
  } catch (const DbError& e) {
    if (e.kind == DbError::Kind::ReadOnly) r.unchecked.push_back("the name index (the library may only be read)");
    else r.problems.push_back(std::string("the name index: ") + e.what());
  }
  Statement s(db_->handle(),
              "SELECT p.id, p.name_codes, p.name, s.hash, s.body, s.key "
              "FROM patches p JOIN sounds s ON s.id = p.sound_id");
  while (s.step()) {
    const std::string id = "patch " + std::to_string(s.integer(0));
    Sound sound{};
    NameCodes name{};
    if (!unpack_sound(s.blob(4), sound)) r.problems.push_back(id + ": its sound is not whole");
    else if (sound_hash(sound) != s.integer(3)) r.problems.push_back(id + ": its sound does not match its hash");
    else {
      const Patch patch = patch_from(sound, NameCodes{});
      for (const d50::PastRange& past : d50::values_past_range(patch))
        r.problems.push_back(id + " " + d50::past_range_text(past));
      if (sound_key(patch) != s.integer(5))
        r.problems.push_back(id + ": the key of its sound does not match its parameters");
    }
    if (!read_array(s.blob(1), name))
      r.problems.push_back(id + ": its name is not " + std::to_string(d50::kPatchNameChars) + " bytes");
    else if (decoded_name(name) != s.text(2)) r.problems.push_back(id + ": its name does not match its codes");
    ++r.patches_verified;
  }
  Statement t(db_->handle(), "SELECT id, hash, body FROM bank_tails");
  while (t.step()) {
    BankTail tail{};
    if (!read_array(t.blob(2), tail) || content_hash(tail.data(), tail.size()) != t.integer(1))
      r.problems.push_back("the rest of bank " + std::to_string(t.integer(0)) + " is damaged");
  }
  const int64_t unplaced =
      one_integer(*db_, "SELECT count(*) FROM patches WHERE id NOT IN (SELECT patch_id FROM places)");
  if (unplaced > 0) r.problems.push_back(counted(unplaced, "patch was", "patches were") + " found nowhere");
  return r;
}

std::string library_failure(const std::string& path, const std::exception& e) {
  const auto* db = dynamic_cast<const DbError*>(&e);
  if (db && db->kind == DbError::Kind::Damaged) return "the library at " + path + " is damaged: " + e.what();
  if (db && db->kind == DbError::Kind::Missing)
    return "there is no library at " + path + " (syxbox library add makes one)";
  if (db && db->kind == DbError::Kind::Locked)
    return "the library at " + path + " is in use by another SYXBOX (waited " + std::to_string(kDefaultBusyMs / 1000) +
           " s): " + e.what();
  return "the library at " + path + ": " + e.what();
}

}  // namespace syxbox::library
