#include "library/sqlite_db.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace syxbox::library {

void throw_db_error(sqlite3* db, int rc, std::string_view doing) {
  const int primary = rc & 0xFF;
  std::string what = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  if (!doing.empty()) what = std::string(doing) + ": " + what;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) throw DbError(DbError::Kind::Damaged, what);
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) throw DbError(DbError::Kind::Locked, what);
  if (primary == SQLITE_READONLY) throw DbError(DbError::Kind::ReadOnly, what);
  // A page that found no room is "database or disk is full"; other writes that found none
  // (the log's index, a sync) are a "disk I/O error", whose reason the system gives where
  // SQLite keeps it.
  const int sys = db && primary == SQLITE_IOERR ? sqlite3_system_errno(db) : 0;
  if (primary == SQLITE_FULL || sys == ENOSPC || sys == EDQUOT)
    throw DbError(DbError::Kind::Full, "no space left on the device");
  throw DbError(DbError::Kind::Other, what);
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) throw_db_error(db, rc, "");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int i, int64_t value) {
  sqlite3_bind_int64(stmt_, i, value);
  return *this;
}

Statement& Statement::bind(int i, std::string_view text) {
  sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind_blob(int i, std::span<const uint8_t> bytes) {
  sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  sqlite3_reset(stmt_);
  if (rc == SQLITE_DONE) return false;
  throw_db_error(db_, rc, "");
}

std::string Statement::text(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
}

std::span<const uint8_t> Statement::blob(int col) const {
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col));
  return {p, p ? static_cast<size_t>(sqlite3_column_bytes(stmt_, col)) : 0};
}

namespace {

// `path` as a file: URI, every byte that is not plainly part of a name written as %XX (a
// second '/' in a row too, which would start a host name).
std::string uri_of(const std::string& path, std::string_view query) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file:";
  for (char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
        c == '_' || (c == '/' && out.back() != '/'))
      out += ch;
    else out += {'%', kHex[c >> 4], kHex[c & 15]};
  }
  if (!query.empty()) out += "?" + std::string(query);
  return out;
}

}  // namespace

Db::Db(const std::string& path, Mode mode, int busy_ms) : busy_ms_(busy_ms) {
  const int flags =
      (mode == Mode::ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
  const std::string uri = uri_of(path, mode == Mode::Immutable ? "mode=ro&immutable=1" : "");
  const int rc = sqlite3_open_v2(uri.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw_db_error(nullptr, rc, "");
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busy_ms);
}

Db::~Db() {
  statements_.clear();
  sqlite3_close(db_);
}

Statement& Db::prepared(std::string_view sql) {
  auto it = statements_.find(sql);
  if (it == statements_.end()) it = statements_.emplace(std::string(sql), std::make_unique<Statement>(db_, sql)).first;
  it->second->reset();
  return *it->second;
}

void Db::exec(std::string_view sql) {
  const std::string s(sql);
  const int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw_db_error(db_, rc, "");
}

void Db::begin_write() {
  // The busy handler is not asked in every case of a lock held by another (a reader
  // that must become a writer, a log being recovered): those are waited for here.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_ms_);
  for (;;) {
    const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    const int primary = rc & 0xFF;
    if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) || std::chrono::steady_clock::now() >= until)
      throw_db_error(db_, rc, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

WriteTransaction::~WriteTransaction() {
  if (!done_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::commit() {
  db_.exec("COMMIT");
  done_ = true;
}

}  // namespace syxbox::library
