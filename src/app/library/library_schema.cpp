#include "app/library/library_schema.h"

#include <array>

namespace syxbox::library {

namespace {

// Never edit a step once released: a library made by it must still be brought up to date.
constexpr std::array<std::string_view, 1> kMigrations = {
    // 1: sounds once, each name of a sound once, the files read and where each patch lay.
    R"sql(
CREATE TABLE sounds (
  id INTEGER PRIMARY KEY,
  hash INTEGER NOT NULL,          -- content_hash of body
  body BLOB NOT NULL              -- the patch without its name bytes (430 bytes)
);
CREATE INDEX sounds_by_hash ON sounds(hash);

CREATE TABLE patches (
  id INTEGER PRIMARY KEY,
  sound_id INTEGER NOT NULL REFERENCES sounds(id),
  name_codes BLOB NOT NULL,       -- the 18 name bytes as stored in the patch
  name TEXT NOT NULL,             -- decoded, trailing blanks dropped, for finding
  UNIQUE (sound_id, name_codes)
);

CREATE TABLE bank_tails (
  id INTEGER PRIMARY KEY,
  hash INTEGER NOT NULL,
  body BLOB NOT NULL              -- the bank area past its 64 patches (6016 bytes)
);
CREATE INDEX bank_tails_by_hash ON bank_tails(hash);

CREATE TABLE files (
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  hash INTEGER NOT NULL,          -- content_hash of the whole file
  size INTEGER NOT NULL,
  is_bank INTEGER NOT NULL,
  tail_id INTEGER REFERENCES bank_tails(id),
  added_at INTEGER NOT NULL       -- seconds since 1970
);

CREATE TABLE places (
  file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  number INTEGER NOT NULL,        -- 0-63 in a bank, 64 for a single patch
  patch_id INTEGER NOT NULL REFERENCES patches(id),
  PRIMARY KEY (file_id, number)
) WITHOUT ROWID;
CREATE INDEX places_by_patch ON places(patch_id);
)sql",
};

}  // namespace

std::span<const std::string_view> schema_migrations() { return kMigrations; }

}  // namespace syxbox::library
