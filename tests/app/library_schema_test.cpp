#include <sqlite3.h>

#include <fstream>

#include "library/library_schema.h"
#include "library/sqlite_db.h"
#include "library_fixture.h"

namespace library_test {
namespace {

void exec(sqlite3* db, const std::string& sql) {
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db) << "\n" << sql;
}

void insert_blob(sqlite3* db, const char* sql, int64_t a, std::span<const uint8_t> blob) {
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_bind_int64(s, 1, a);
  sqlite3_bind_blob(s, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(s), SQLITE_DONE) << sqlite3_errmsg(db);
  sqlite3_finalize(s);
}

// A library as the first schema left it: sounds of 430 plain bytes, no name index.
void make_version_1(const std::string& path, const Patch& brass, const Patch& horns) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  exec(db, std::string(schema_migrations()[0]));
  exec(db, "PRAGMA user_version = 1");
  const Sound sound = sound_of(brass);
  insert_blob(db, "INSERT INTO sounds (id, hash, body) VALUES (1, ?1, ?2)", content_hash(sound.data(), sound.size()),
              sound);
  const NameCodes a = name_codes_of(brass), b = name_codes_of(horns);
  insert_blob(db, "INSERT INTO patches (id, sound_id, name_codes, name) VALUES (?1, 1, ?2, 'BRASS')", 7, a);
  insert_blob(db, "INSERT INTO patches (id, sound_id, name_codes, name) VALUES (?1, 1, ?2, 'HORNS')", 8, b);
  exec(db,
       "INSERT INTO files (id, path, hash, size, is_bank, added_at) VALUES (1, '/old/a.vce', 11, 458, 0, 1600000000),"
       " (2, '/old/b.vce', 12, 458, 0, 1600000000);"
       "INSERT INTO places (file_id, number, patch_id) VALUES (1, 64, 7), (2, 64, 8);");
  sqlite3_close(db);
}

TEST_F(LibraryTest, ALibraryOfTheFirstSchemaOpensUpToDateWithEverythingInIt) {
  const Patch brass = make_patch(42, "BRASS");
  Patch horns = brass;
  for (int i = 0; i < 5; ++i) horns[syxbox::kNameOffset + i] = name_code("HORNS"[i]);
  make_version_1(db_path_, brass, horns);

  Library lib(db_path_);
  const auto found = lib.find("br?ss");  // through the name index the upgrade built
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, 7);
  EXPECT_EQ(found[0].places[0].path(), "/old/a.vce");
  EXPECT_EQ(lib.patch(7), brass);
  EXPECT_EQ(lib.patch(8), horns);
  EXPECT_EQ(lib.dupes().size(), 1u);
  const CheckReport r = lib.check();
  EXPECT_TRUE(r.problems.empty()) << r.problems[0];
  // What is added after the upgrade lands beside it, as one sound.
  lib.add_file(identity("/new/c.vce"), single(brass));
  EXPECT_EQ(lib.find("BRASS")[0].places.size(), 2u);
  EXPECT_EQ(lib.stats().sounds, 1);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path_.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), schema_version());
  sqlite3_finalize(s);
  sqlite3_close(db);
}

void sql_pack7(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto packed = pack7(static_cast<const uint8_t*>(sqlite3_value_blob(argv[0])),
                            static_cast<size_t>(sqlite3_value_bytes(argv[0])));
  sqlite3_result_blob(ctx, packed.data(), static_cast<int>(packed.size()), SQLITE_TRANSIENT);
}

// A library as the schema before sounds were known by their parameters left it: the steps
// up to tags, a patch whose upper tone is renamed stored as a sound of its own, a tag and
// a favourite on it.
void make_version_3(const std::string& path, const Patch& brass, const Patch& renamed) {
  Patch horns = brass;
  for (int i = 0; i < 5; ++i) horns[syxbox::kNameOffset + i] = name_code("HORNS"[i]);
  make_version_1(path, brass, horns);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_create_function(db, "pack7", 1, SQLITE_UTF8, nullptr, sql_pack7, nullptr, nullptr);
  const Sound sound = sound_of(renamed);
  insert_blob(db, "INSERT INTO sounds (id, hash, body) VALUES (2, ?1, ?2)", content_hash(sound.data(), sound.size()),
              sound);
  insert_blob(db, "INSERT INTO patches (id, sound_id, name_codes, name) VALUES (?1, 2, ?2, 'BRASS')", 9,
              name_codes_of(renamed));
  exec(db,
       "INSERT INTO files (id, path, hash, size, is_bank, added_at) VALUES (3, '/old/c.vce', 13, 458, 0, 1600000000);"
       "INSERT INTO places (file_id, number, patch_id) VALUES (3, 64, 9);");
  exec(db, std::string(schema_migrations()[1]) + std::string(schema_migrations()[2]));
  exec(db,
       "INSERT INTO tags (tag, patch_id, state) VALUES ('brass', 9, 1); UPDATE patches SET fav = 1 WHERE id = 9;"
       "PRAGMA user_version = 3");
  sqlite3_close(db);
}

TEST_F(LibraryTest, ALibraryOfTheSchemaBeforeParametersIsReKeyedWithEveryPatchPlaceAndTag) {
  const Patch brass = make_patch(42, "BRASS");
  Patch renamed = brass;
  renamed[128 + 1] = static_cast<uint8_t>((brass[128 + 1] + 1) % 63);  // a letter of the upper tone's name
  make_version_3(db_path_, brass, renamed);

  Library lib(db_path_);
  const auto found = lib.find("BRASS");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(lib.find("HORNS").size(), 1u);
  EXPECT_EQ(places(found[0]), (std::vector<std::pair<std::string, int>>{{"/old/a.vce", 64}}));
  EXPECT_EQ(places(found[1]), (std::vector<std::pair<std::string, int>>{{"/old/c.vce", 64}}));
  EXPECT_EQ(found[1].tags, std::vector<std::string>{"brass"});
  EXPECT_TRUE(found[1].fav);
  EXPECT_EQ(lib.patch(7), brass);
  EXPECT_EQ(lib.patch(9), renamed);
  EXPECT_EQ(lib.stats().places, 3);
  // BRASS, HORNS and the renamed tone's patch: one sound now.
  EXPECT_EQ(lib.stats().sounds, 1);
  ASSERT_EQ(lib.dupes().size(), 1u);
  EXPECT_EQ(lib.dupes()[0].size(), 3u);
  const CheckReport r = lib.check();
  EXPECT_TRUE(r.problems.empty()) << r.problems[0];
  // What is added after lands as the same sound.
  Patch again = brass;
  again[384 + 60] = 1;  // a byte of the patch block that no parameter uses
  lib.add_file(identity("/new/d.vce"), single(again));
  EXPECT_EQ(lib.stats().sounds, 1);
}

// The instrument's sound_key and same_sound over stored (packed) bodies, as the step that
// knew sounds by their parameters asked for them.
Patch unpacked(sqlite3_value* v) {
  Sound sound{};
  EXPECT_TRUE(unpack7(static_cast<const uint8_t*>(sqlite3_value_blob(v)), static_cast<size_t>(sqlite3_value_bytes(v)),
                      sound.data(), sound.size()));
  return patch_from(sound, NameCodes{});
}
void sql_sound_key(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_result_int64(ctx, sound_key(unpacked(argv[0])));
}
void sql_same_sound(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_result_int(ctx, same_sound(unpacked(argv[0]), unpacked(argv[1])));
}

// A library as the step that knew sounds by their parameters left it: 64-bit hashes of the
// sounds, a patch's sound and name kept unique by an index of them.
void make_version_4(const std::string& path, const Patch& brass, const Patch& renamed) {
  make_version_3(path, brass, renamed);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_create_function(db, "sound_key", 1, SQLITE_UTF8, nullptr, sql_sound_key, nullptr, nullptr);
  sqlite3_create_function(db, "same_sound", 2, SQLITE_UTF8, nullptr, sql_same_sound, nullptr, nullptr);
  exec(db, std::string(schema_migrations()[3]) + "PRAGMA user_version = 4");
  sqlite3_close(db);
}

TEST_F(LibraryTest, ALibraryOfTheSchemaBeforeNarrowerRowsKeepsEveryPatchPlaceTagAndItsChecks) {
  const Patch brass = make_patch(43, "BRASS");
  Patch renamed = brass;
  renamed[128 + 1] = static_cast<uint8_t>((brass[128 + 1] + 1) % 63);
  Patch horns = brass;
  for (int i = 0; i < 5; ++i) horns[syxbox::kNameOffset + i] = name_code("HORNS"[i]);
  make_version_4(db_path_, brass, renamed);

  Library lib(db_path_);
  EXPECT_EQ(lib.patch(7), brass);
  EXPECT_EQ(lib.patch(8), horns);
  EXPECT_EQ(lib.patch(9), renamed);
  const auto found = lib.find("BRASS");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(places(found[1]), (std::vector<std::pair<std::string, int>>{{"/old/c.vce", 64}}));
  EXPECT_EQ(found[1].tags, std::vector<std::string>{"brass"});
  EXPECT_TRUE(found[1].fav);
  EXPECT_EQ(lib.stats().sounds, 1);
  const CheckReport r = lib.check();  // each sound's bytes against its hash, the name index against the names
  EXPECT_TRUE(r.problems.empty()) << r.problems[0];
  // A patch added again is the one it was, found by its sound and name.
  EXPECT_EQ(lib.add_file(identity("/new/e.vce"), single(brass)).new_patches, 0);
  EXPECT_EQ(places(lib.find("BRASS")[0]),
            (std::vector<std::pair<std::string, int>>{{"/new/e.vce", 64}, {"/old/a.vce", 64}}));
  EXPECT_EQ(lib.add_file(identity("/new/f.vce"), single(make_patch(44, "BRASS"))).new_patches, 1);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path_.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(
      db,
      "SELECT (SELECT count(*) FROM sounds WHERE hash NOT BETWEEN -2147483648 AND 2147483647),"
      " (SELECT count(*) FROM sqlite_master WHERE tbl_name = 'patches' AND name LIKE 'sqlite_autoindex%')",
      -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), 0) << "hashes wider than 32 bits";
  EXPECT_EQ(sqlite3_column_int(s, 1), 0) << "an index of every sound and name";
  sqlite3_finalize(s);
  sqlite3_close(db);
}

TEST_F(LibraryTest, ALibraryOfANewerSchemaIsRefusedUntouched) {
  { Library lib(db_path_); }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path_.c_str(), &db), SQLITE_OK);
  exec(db, "PRAGMA user_version = " + std::to_string(schema_version() + 1));
  sqlite3_close(db);
  try {
    Library lib(db_path_);
    ADD_FAILURE() << "opened";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("newer SYXBOX"), std::string::npos) << e.what();
  }
}

std::string bytes_of_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Another program's SQLite file is refused as it is, whatever its own version number and
// whatever its tables are called; nothing of ours is written into it.
TEST_F(LibraryTest, AnotherProgramsDatabaseIsRefusedUntouched) {
  const std::string ours_v1 = std::string(schema_migrations()[0]);
  struct Case {
    const char* what;
    std::string sql;
  };
  const Case cases[] = {
      {"one table of its own",
       "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes (body) VALUES ('x');"},
      {"its own version 1", "CREATE TABLE notes (body TEXT); PRAGMA user_version = 1;"},
      {"a table named as one of ours", "CREATE TABLE files (path TEXT); PRAGMA user_version = 2;"},
      {"our tables and one more", ours_v1 + "CREATE TABLE extra (x); PRAGMA user_version = 1;"},
      {"another program's mark on our tables",
       ours_v1 + "PRAGMA user_version = 1; PRAGMA application_id = 1179862861;"},
      {"another program's mark, nothing else", "PRAGMA application_id = 1179862861;"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(db_path_);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_path_.c_str(), &db), SQLITE_OK);
    exec(db, c.sql);
    sqlite3_close(db);
    const std::string before = bytes_of_file(db_path_);
    for (const Access access : {Access::Create, Access::Read}) {
      try {
        Library lib(db_path_, access);
        ADD_FAILURE() << c.what << ": taken as a library";
      } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("a database of something else"), std::string::npos)
            << c.what << ": " << e.what();
      }
      EXPECT_TRUE(bytes_of_file(db_path_) == before) << c.what << ": the file was changed";
    }
  }
  // A database with nothing in it is made a library by an add alone.
  std::filesystem::remove(db_path_);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path_.c_str(), &db), SQLITE_OK);
  exec(db, "PRAGMA page_size = 4096; VACUUM;");
  sqlite3_close(db);
  const std::string empty = bytes_of_file(db_path_);
  ASSERT_FALSE(empty.empty());
  EXPECT_THROW(Library(db_path_, Access::Read), DbError);
  EXPECT_TRUE(bytes_of_file(db_path_) == empty);
  Library lib(db_path_, Access::Create);
  EXPECT_EQ(lib.stats().patches, 0);
}

TEST(PackTest, SevenBitBytesPackEightToSevenAndBackAndAForeignPackingIsRefused) {
  std::vector<uint8_t> bytes(kSoundBytes);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 37 + 5) & 0x7F);
  bytes[0] = 0x7F, bytes.back() = 0x7F;  // set bits at both ends
  const auto packed = pack7(bytes.data(), bytes.size());
  EXPECT_EQ(packed.size(), static_cast<size_t>(kPackedSoundBytes));
  std::vector<uint8_t> back(bytes.size());
  ASSERT_TRUE(unpack7(packed.data(), packed.size(), back.data(), back.size()));
  EXPECT_EQ(back, bytes);
  auto padded = packed;
  padded.back() |= 0x80;  // a padding bit set: not what pack7 makes
  EXPECT_FALSE(unpack7(padded.data(), padded.size(), back.data(), back.size()));
  EXPECT_FALSE(unpack7(packed.data(), packed.size() - 1, back.data(), back.size()));
}

}  // namespace
}  // namespace library_test
