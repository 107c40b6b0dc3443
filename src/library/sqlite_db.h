// A thin owner of one SQLite connection and its prepared statements. Every failure is
// turned into one DbError, whose kind says what the user is told: the file is damaged,
// another SYXBOX holds it, there is none, the disk is full, it may only be read, or
// something else went wrong.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace syxbox::library {

class DbError : public std::runtime_error {
 public:
  enum class Kind { Damaged, Locked, Missing, Full, ReadOnly, Other };
  DbError(Kind kind, const std::string& what) : std::runtime_error(what), kind(kind) {}
  Kind kind;
};

// Throws the DbError that SQLite's result code `rc` means.
[[noreturn]] void throw_db_error(sqlite3* db, int rc, std::string_view doing);

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int i, int64_t value);
  Statement& bind(int i, std::string_view text);
  Statement& bind_blob(int i, std::span<const uint8_t> bytes);
  // True while a row is there to read; false when done (and then reset for another use).
  bool step();
  void run() {
    while (step()) {
    }
  }
  void reset() { sqlite3_reset(stmt_); }

  int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
  std::string text(int col) const;
  std::span<const uint8_t> blob(int col) const;
  bool is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Db {
 public:
  // ReadOnly never writes the file nor makes its -wal and -shm; Immutable reads a file that
  // nobody can be writing (in a directory where they could not be made) without them.
  enum class Mode { ReadWrite, ReadOnly, Immutable };
  // Opens the file, which must exist; busy_ms is how long a lock held by another is waited for.
  Db(const std::string& path, Mode mode, int busy_ms);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  sqlite3* handle() const { return db_; }
  void exec(std::string_view sql);
  int64_t last_id() const { return sqlite3_last_insert_rowid(db_); }
  // The statement for `sql`, prepared on first use and kept, reset for this use.
  Statement& prepared(std::string_view sql);
  // BEGIN IMMEDIATE, waited for as long as a lock is, also where SQLite gives up at once.
  void begin_write();

 private:
  sqlite3* db_ = nullptr;
  int busy_ms_ = 0;
  std::map<std::string, std::unique_ptr<Statement>, std::less<>> statements_;
};

// One write transaction: taken at once (so a lock held by another is waited for there),
// committed by commit(), rolled back when left otherwise.
class WriteTransaction {
 public:
  explicit WriteTransaction(Db& db) : db_(db) { db_.begin_write(); }
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  void commit();

 private:
  Db& db_;
  bool done_ = false;
};

}  // namespace syxbox::library
