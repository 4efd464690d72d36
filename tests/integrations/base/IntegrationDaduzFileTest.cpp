/*
 * Checks label files made of one or more parts, held in memory or in a spool folder on disk. A
 * spool collects parts and hands its folder over to a file, which must then be disposed to delete
 * it; a spool that is not handed over cleans up after itself. One part is given out as it is,
 * several as a ZIP archive, and the archives are verified by Python's zipfile, an independent
 * reader.
 */
#include "integrations/base/IntegrationDaduzFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "core/base/Errors.h"
#include "core/storage/SafeFiles.h"
#include "integrations/base/IntegrationDaduzBundle.h"
#include "integrations/base/IntegrationDaduzSpool.h"
#include "integrations/base/IntegrationsTestSupport.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

// The fixed seed makes runs repeatable. Bytes are filled eight at a time, so a tail shorter than
// eight would stay zero; the sizes used here are multiples of eight. Random data hardly
// compresses, which keeps an archive about as large as its parts.
std::string Random(size_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (size_t i = 0; i + 8 <= size; i += 8) {
        const uint64_t v = random();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    return bytes;
}

std::shared_ptr<MemoryDaduzParts> InMemory(std::vector<std::string> parts) {
    std::vector<std::shared_ptr<const std::string>> shared;
    for (std::string& part : parts) {
        shared.push_back(std::make_shared<const std::string>(std::move(part)));
    }
    return std::make_shared<MemoryDaduzParts>(std::move(shared));
}

// Python's own zipfile reads the archive: each entry's name, method, extra-field length
// and whether its data reads back with its CRC, then the bytes of the entries named.
std::string ZipInfo(const fs::path& zip, const std::string& show = "") {
    // testzip returns None when every CRC matches, and the assert stops the script before it
    // prints anything otherwise. The second printed line is a set, so one triple there means that
    // all entries share method, extra length and UTF-8 name flag.
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "infos = z.infolist()\n"
        "print(len(infos), infos[0].filename, infos[-1].filename)\n"
        "print(sorted({(i.compress_type, len(i.extra), i.flag_bits & 0x800) for i in infos}))\n"
        "for name in sys.argv[2:]: print(name, z.read(name).decode())\n";
    const fs::path file = zip.parent_path() / "zipinfo.py";
    testing::IntegrationsHome::WriteText(file, script);
    // The names in show are pasted into the command, so they are separated by spaces and cannot
    // contain any themselves.
    return testing::IntegrationsHome::Output("/usr/bin/python3 " + file.string() + " " + zip.string() + " " + show);
}

class DaduzFileTest : public testing::IntegrationsHome {
  protected:
    static std::vector<std::string> Spools() {
        std::vector<std::string> names;
        // The folder may not exist yet, which counts as no spools.
        const fs::path temp = Paths::At("runtime/temp");
        if (fs::exists(temp)) {
            for (const auto& entry : fs::directory_iterator(temp)) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
};

TEST_F(DaduzFileTest, ASpoolHandsOverItsPartsOnDisk) {
    // Declared outside the blocks so that the files outlive the spools that made them: each spool
    // is destroyed at the end of its block, after the handover.
    std::optional<IntegrationDaduzFile> one;
    std::optional<IntegrationDaduzFile> two;
    {
        IntegrationDaduzSpool spool;
        spool.Add("%PDF-1");
        one = spool.HandOver("pdf");
    }
    {
        IntegrationDaduzSpool spool;
        spool.Add("first");
        spool.Add("second");
        two = spool.HandOver("png");
        EXPECT_EQ(fs::path(spool.Folder()).filename().string().size(), std::string("labels-").size() + 32);
        EXPECT_TRUE(fs::exists(fs::path(spool.Folder()) / "00002.part"));
    }
    EXPECT_EQ(Spools().size(), 2u) << "the files own the folders now";
    EXPECT_EQ(one->Extension(), "pdf");
    EXPECT_EQ(*one->Bytes(), "%PDF-1");
    // With two parts the file as a whole is a zip, and the png given to HandOver describes the
    // parts inside it.
    EXPECT_EQ(two->Extension(), "zip");
    EXPECT_EQ(two->PartExtension(), "png");
    EXPECT_EQ(two->Parts().Count(), 2u);
    EXPECT_FALSE(two->PartSizeMm());

    // Parts are read anew at each access.
    const fs::path second = fs::path(*two->SpoolFolder()) / "00002.part";
    WriteText(second, "changed");
    // Indexes start at 0 and part names at 1, so At(1) reads 00002.part.
    EXPECT_EQ(*two->Parts().At(1), "changed");
    EXPECT_THROW(two->Parts().At(2), std::out_of_range);

    // A copy with the stated size shares the folder: its disposal is the original's.
    const IntegrationDaduzFile sized = two->WithPartSizeMm(IntegrationDaduzFile::SizeMm{58, 40});
    EXPECT_EQ(sized.PartSizeMm()->first, 58);
    // The size takes part in equality; taking it away again makes the copy equal to the original.
    EXPECT_NE(sized, *two);
    EXPECT_EQ(sized.WithPartSizeMm(std::nullopt), *two);
    fs::remove(second);
    EXPECT_THROW(two->AccountingBytes({}), FileMissingError) << "a vanished part fails when read";

    // Four threads race to dispose the same folder, two through the copy and two through the
    // original. i is captured by value because the loop goes on changing it while the threads run.
    std::vector<std::thread> disposers;
    for (int i = 0; i < 4; ++i) {
        disposers.emplace_back([&, i] { (i % 2 ? sized : *two).Dispose(); });
    }
    for (std::thread& t : disposers) {
        t.join();
    }
    EXPECT_FALSE(two->SpoolFolder());
    // A second disposal must do nothing.
    one->Dispose();
    one->Dispose();
    EXPECT_TRUE(Spools().empty());
}

TEST_F(DaduzFileTest, ASpoolThatIsNotHandedOverLeavesNothing) {
    try {
        IntegrationDaduzSpool spool;
        spool.Add("one");
        spool.Add("two");
        // Unwinding destroys the spool before the handler is entered, so its folder must be gone
        // by the check below.
        throw IntegrationProblem("the service failed");
    } catch (const IntegrationProblem&) {
    }
    EXPECT_TRUE(Spools().empty());
    // A spool without parts cannot become a file; the handover fails with a text meant for the
    // user.
    IntegrationDaduzSpool empty;
    try {
        (void)empty.HandOver("pdf");
        ADD_FAILURE() << "handed over nothing";
    } catch (const IntegrationProblem& e) {
        EXPECT_STREQ(e.what(), "Площадка не прислала этикеток.");
    }
    empty.Dispose();
    EXPECT_TRUE(Spools().empty());
    // Numbers are padded to five digits but not cut, so 123456 keeps all six.
    EXPECT_EQ(IntegrationDaduzSpool::PartName(7), "00007.part");
    EXPECT_EQ(IntegrationDaduzSpool::PartName(123456), "123456.part");
    IntegrationDaduzSpool::Remove((Root() / "no-such-folder").string());  // quietly nothing
}

TEST_F(DaduzFileTest, AThousandPartsBundleIntoOneArchivePythonReads) {
    IntegrationDaduzSpool spool;
    // A thousand parts go one past the three-digit names: the entries run from daduz-001 to
    // daduz-1000.
    for (int i = 1; i <= 1000; ++i) {
        spool.Add("picture " + std::to_string(i));
    }
    const IntegrationDaduzFile file = spool.HandOver("png");
    const fs::path zip = Root() / "labels.zip";
    {
        const UniqueFd fd(::open(zip.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ASSERT_TRUE(fd);
        ASSERT_EQ(::write(fd.Get(), "X", 1), 1);  // written from where the descriptor stands
        FileBundleOutput out(fd.Get());
        file.WriteTo(out, {});
        out.Finish();
        // Seeking by 0 only reports the position. It must equal the file size, leading X included,
        // so the output leaves the descriptor at the end of what it wrote.
        EXPECT_EQ(::lseek(fd.Get(), 0, SEEK_CUR), static_cast<off_t>(fs::file_size(zip)));
    }
    const std::string bytes = ReadText(zip);
    // Drops the X so that the archive starts at the first byte.
    WriteText(zip, bytes.substr(1));
    EXPECT_EQ(ZipInfo(zip, "daduz-001.png daduz-1000.png"),
              "1000 daduz-001.png daduz-1000.png\n[(8, 0, 0)]\n"
              "daduz-001.png picture 1\ndaduz-1000.png picture 1000\n");
    // In memory, Bytes and AccountingBytes give the same archive.
    WriteText(zip, *file.Bytes());
    // The first 35 characters are the line with the count and the two names plus the bracket
    // opening the next line, so the method and flags are not compared here.
    EXPECT_EQ(ZipInfo(zip).substr(0, 35), "1000 daduz-001.png daduz-1000.png\n[");
    EXPECT_EQ(file.AccountingBytes({}).size(), file.Bytes()->size());
    file.Dispose();
}

TEST_F(DaduzFileTest, TheAccountingLimitHoldsForBundlesOnly) {
    const std::string big = Random(70 * 1024 * 1024, 1);
    const IntegrationDaduzFile single(std::nullopt, "pdf", InMemory({big}), "pdf");
    EXPECT_EQ(single.AccountingBytes({}), big) << "one part is the file, whatever its size";

    // 40 << 20 is 40 MiB, so the two parts make about 80 MiB even when packed, past the limit of
    // 64 MiB.
    const IntegrationDaduzFile pair(std::nullopt, "zip", InMemory({Random(40 << 20, 2), Random(40 << 20, 3)}), "pdf");
    try {
        (void)pair.AccountingBytes({});
        ADD_FAILURE() << "a bundle past 64 MiB was accepted";
    } catch (const PraloError& e) {
        EXPECT_STREQ(e.what(), "OUTPUT_LIMIT: ");
    }
    std::stop_source stop;
    // Stopped before either call begins. AccountingBytes must then report the cancellation, not
    // the limit this pair would also exceed.
    stop.request_stop();
    EXPECT_THROW(pair.AccountingBytes(stop.get_token()), OperationCancelled);
    MemoryBundleOutput out;
    EXPECT_THROW(pair.WriteTo(out, stop.get_token()), OperationCancelled);
    EXPECT_EQ(IntegrationDaduzBundle::EntryName(1, "pdf"), "daduz-001.pdf");
    EXPECT_EQ(IntegrationDaduzBundle::EntryName(999, "pdf"), "daduz-999.pdf");
}

TEST_F(DaduzFileTest, AFileInMemoryIsItsOnePart) {
    const IntegrationDaduzFile file = IntegrationDaduzFile::Single("%PDF-1.7", "pdf");
    EXPECT_EQ(file.Parts().Count(), 1u);
    // Compares the shared pointers, not the contents.
    EXPECT_EQ(file.Bytes(), file.Parts().At(0)) << "the same bytes, not a copy";
    EXPECT_EQ(file.Extension(), "pdf");
    MemoryBundleOutput out;
    file.WriteTo(out, {});
    EXPECT_EQ(out.Bytes(), "%PDF-1.7");
    file.Dispose();  // harmless
    EXPECT_EQ(file, file);
    // A file without a parts object is refused on construction, so later calls need not expect
    // null.
    EXPECT_THROW(IntegrationDaduzFile(std::nullopt, "pdf", nullptr, "pdf"), std::invalid_argument);
}

}  // namespace
}  // namespace daduz
