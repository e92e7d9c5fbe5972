// What the Windows file host does differently: drive letters and '\' are
// native, names match in any case, and the DOS attributes are the system's.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/console.h"
#include "support/files.h"
#include "test_dir.h"

TEST(WindowsFiles, DriveLettersAndAnyCase) {
  InitConsole();
  TestDir dir;
  CreateDirectoryW(L"Work", nullptr);
  WriteFileBytes("Work/SFUSERS.DAT", std::string(630, 'x'));
  const std::string drive = dir.Path().substr(0, 2);  // "Z:" under wine, "C:" on Windows
  static RecordFile users;
  OpenRecordFile(users, drive + dir.Path().substr(2) + "\\work\\sfusers.dat", 315);
  EXPECT_EQ(RecordCount(users), 2u);
  static TextFile file;
  CreateTextFile(file, "work\\Screen.BBS");
  WriteLine(file, "new");
  CloseTextFile(file);
  EXPECT_EQ(ReadFileBytes("Work/SFUSERS.DAT").size(), 630u);
  CommitTextFile(file);
  EXPECT_EQ(ReadFileBytes("Work/Screen.BBS"), "new\r\n");
  EXPECT_EQ(ListDirectory("Work"), "SFUSERS.DAT Screen.BBS");
  host::CloseFile(users.handle);  // an open file would keep the directory from going
  users.handle = host::kNoFile;
}

TEST(WindowsFiles, AttributesFromTheSystem) {
  TestDir dir;
  WriteFileBytes("plain.cfg", "");
  WriteFileBytes("hidden.cfg", "");
  SetFileAttributesW(L"hidden.cfg", FILE_ATTRIBUTE_HIDDEN);
  CreateDirectoryW(L"folder", nullptr);
  EXPECT_TRUE(FindEntry("PLAIN.CFG", 0));
  EXPECT_FALSE(FindEntry("hidden.cfg", 0));
  EXPECT_TRUE(FindEntry("hidden.cfg", kHiddenEntry));
  EXPECT_FALSE(FindEntry("folder", 0));
  EXPECT_TRUE(FindEntry("folder", 0x3F));
  EXPECT_FALSE(FindEntry("absent.cfg", 0x3F));
}

// The host keeps four uncommitted files; a fifth is error 4, and the run
// ends with none of them in place and nothing left behind.
TEST(WindowsFiles, AFifthUncommittedFileIsError4) {
  TestDir dir;
  EXPECT_EXIT(
      {
        InitConsole();
        static TextFile files[5];
        TextFile* all[5];
        for (int i = 0; i < 5; ++i) {
          all[i] = &files[i];
          CreateTextFile(files[i], "screen" + std::to_string(i) + ".bbs");
          WriteLine(files[i], "new");
          CloseTextFile(files[i]);
        }
        CommitTextFiles(all);
        std::exit(0);
      },
      testing::ExitedWithCode(4), "too many files");
  EXPECT_EQ(ListDirectory("."), "");
}
