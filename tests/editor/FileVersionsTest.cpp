/*
 * Checks how the file on disk is remembered in a document's history and how a failure is told.
 * Each test opens a session on a label and hands RememberFileVersion a path, a saver and a status
 * callback. Both callbacks write into one string of the fixture, so an empty string means that no
 * failure was told. The number of stored versions is read back from the history index.
 */
#include "editor/FileVersions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "core/storage/DocumentHistory.h"
#include "core/storage/ManagedStore.h"
#include "editor/DocumentSession.h"
#include "editor/EditorTestSupport.h"

namespace daduz::test {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kFailedText = "Не удалось сохранить предыдущую версию файла в истории: ";

class FileVersionsTest : public EditorFixture {
  protected:
    // Opens the history afresh from the profile folder that Saver() is given, so the count comes
    // from what was stored.
    size_t Versions(const std::string& id) {
        DocumentHistory history(root_ + "/runtime/profile", id, 128);
        return ManagedStore::SnapshotRows(history.Store().Index()).size();
    }
    FileVersions::SaveHistory Saver() {
        return FileVersions::IntoHistory(root_ + "/runtime/profile", "4b6f7a52-3c1d-4e8f-9a0b-1c2d3e4f5a6b", "label.qx",
                                         [this](const std::string& t) { status_ = t; });
    }
    FileVersions::Status Status() {
        return [this](const std::string& t) { status_ = t; };
    }
    std::string status_;
};

TEST_F(FileVersionsTest, TheVersionOnDiskGoesIntoItsOwnHistory) {
    JsonValue label = Label(58, 40);
    const std::string id = label.Find("id")->AsString();
    const std::string path = Put("label.qx", label);
    DocumentSession session(Shaper());
    session.New(label, false);
    // The file and the session hold the same document id, so one version is added.
    FileVersions::RememberFileVersion(session, path, Saver(), Status());
    EXPECT_EQ(status_, "");
    EXPECT_EQ(Versions(id), 1u);

    // A file that holds another document adds nothing.
    const std::string other = Put("other.qx", Label(30, 20));
    FileVersions::RememberFileVersion(session, other, Saver(), Status());
    EXPECT_EQ(status_, "");
    EXPECT_EQ(Versions(id), 1u);
}

TEST_F(FileVersionsTest, AFailureOnlySetsTheStatus) {
    JsonValue label = Label(58, 40);
    DocumentSession session(Shaper());
    session.New(label, false);
    const std::string fifo = docs_ + "/fifo.qx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. A
    // prompt refusal stays under two seconds.
    const auto started = std::chrono::steady_clock::now();
    FileVersions::RememberFileVersion(session, fifo, Saver(), Status());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    // With position 0, rfind can match only at the start, so 0 means the status begins with the
    // failure text.
    EXPECT_EQ(status_.rfind(kFailedText, 0), 0u) << status_;
    EXPECT_NE(status_.find(". Проверьте доступ к папке истории."), std::string::npos);

    const std::string path = Put("label.qx", label);

    // The history store refusing: told, and nothing raised.
    status_.clear();
    const auto refusing = [](const JsonValue&) { throw IoError("Нет места на диске."); };
    FileVersions::RememberFileVersion(session, path, refusing, Status());
    EXPECT_EQ(status_.rfind(kFailedText, 0), 0u) << status_;
    EXPECT_NE(status_.find(". Проверьте доступ к папке истории."), std::string::npos);
}

}  // namespace
}  // namespace daduz::test
