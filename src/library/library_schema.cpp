#include "library/library_schema.h"

#include <array>

namespace syxbox::library {

namespace {

// Never edit a step once released: a library made by it must still be brought up to date.
constexpr std::array<std::string_view, 5> kMigrations = {
    // 1: sounds once, each name of a sound once, the files read and where each patch lay.
    R"sql(
CREATE TABLE sounds (
  id INTEGER PRIMARY KEY,
  hash INTEGER NOT NULL,          -- content_hash of body
  body BLOB NOT NULL              -- the patch without its name bytes (430 bytes; packed from 2)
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

-- Kept in patch order for finding; a file's own places are looked for only when it
-- changes or makes a bank, too seldom to keep an index for.
CREATE TABLE places (
  patch_id INTEGER NOT NULL REFERENCES patches(id),
  file_id INTEGER NOT NULL REFERENCES files(id),
  number INTEGER NOT NULL,        -- 0-63 in a bank, 64 for a single patch
  PRIMARY KEY (patch_id, file_id, number)
) WITHOUT ROWID;
)sql",
    // 2: sounds packed eight bytes to seven (pack7), the hash still of the 430 bytes; the
    // names indexed by their three-letter runs, so a find reads only names that may match.
    // The index is kept by the library's writes, once per file: a trigger would flush it
    // to disk row by row.
    R"sql(
UPDATE sounds SET body = pack7(body);
CREATE VIRTUAL TABLE patch_names USING fts5(
  name, content = 'patches', content_rowid = 'id', tokenize = 'trigram', detail = 'none', columnsize = 0);
INSERT INTO patch_names (rowid, name) SELECT id, name FROM patches;
)sql",
    // 3: tags, favourites and hidden patches. A tag the user took off stays as a row of
    // its own, so that autotag never puts it back.
    R"sql(
ALTER TABLE patches ADD COLUMN fav INTEGER NOT NULL DEFAULT 0;
ALTER TABLE patches ADD COLUMN hidden INTEGER NOT NULL DEFAULT 0;
CREATE TABLE tags (
  tag TEXT NOT NULL,
  patch_id INTEGER NOT NULL REFERENCES patches(id),
  state INTEGER NOT NULL,         -- 0 taken off by the user, 1 set by the user, 2 by autotag
  PRIMARY KEY (tag, patch_id)
) WITHOUT ROWID;
CREATE INDEX tags_of_patch ON tags(patch_id);
)sql",
    // 4: a sound known by its parameters, its names and unused bytes aside. A stored body
    // keeps every byte; `identity` is the first body stored with its parameters, the same
    // for every body alike in them. A body is looked for by its key now, a match confirmed
    // by its bytes.
    R"sql(
ALTER TABLE sounds ADD COLUMN key INTEGER NOT NULL DEFAULT 0;  -- sound_key
ALTER TABLE sounds ADD COLUMN identity INTEGER NOT NULL DEFAULT 0;
UPDATE sounds SET key = sound_key(body);
CREATE INDEX sounds_by_key ON sounds(key);
DROP INDEX sounds_by_hash;
UPDATE sounds SET identity = (SELECT min(o.id) FROM sounds o WHERE o.key = sounds.key AND same_sound(o.body, sounds.body));
)sql",
    // 5: narrower rows. A sound's hash, a check of its bytes, kept in 32 bits (sound_hash),
    // so that ten sounds fill a page where nine did; a patch looked for by its sound, its
    // name compared by the library, in place of an index of every sound and name.
    R"sql(
UPDATE sounds SET hash = sound_hash(body);
CREATE TABLE patches_kept (
  id INTEGER PRIMARY KEY,
  sound_id INTEGER NOT NULL REFERENCES sounds(id),
  name_codes BLOB NOT NULL,
  name TEXT NOT NULL,
  fav INTEGER NOT NULL DEFAULT 0,
  hidden INTEGER NOT NULL DEFAULT 0
);
INSERT INTO patches_kept (id, sound_id, name_codes, name, fav, hidden)
  SELECT id, sound_id, name_codes, name, fav, hidden FROM patches;
DROP TABLE patches;
ALTER TABLE patches_kept RENAME TO patches;
CREATE INDEX patches_of_sound ON patches(sound_id);
)sql",
};

}  // namespace

std::span<const std::string_view> schema_migrations() { return kMigrations; }

namespace {
constexpr std::array<std::string_view, 5> kFirstTables = {"sounds", "patches", "bank_tails", "files", "places"};
}

std::span<const std::string_view> first_tables() { return kFirstTables; }

bool is_library_table(std::string_view name) {
  for (std::string_view t : kFirstTables)
    if (name == t) return true;
  return name == "tags" || name == "patch_names" || name.starts_with("patch_names_");
}

}  // namespace syxbox::library
