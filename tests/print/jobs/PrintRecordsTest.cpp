// The records that travel with one raw job: binding, job, approval and outcome.
#include <gtest/gtest.h>

#include "print/jobs/DaduzPrintApproval.h"
#include "print/jobs/DaduzPrintJob.h"
#include "print/jobs/DaduzPrintOutcome.h"
#include "print/jobs/DaduzPrinterBinding.h"
#include "print/PrintTestSupport.h"

namespace daduz {
namespace {

// Every row goes through Validate alone, and the refused ones must all give the same message. The
// limit lies between 127 and 128 characters. The 129-character row uses only characters that other
// rows accept, so its length alone refuses it. A hyphen is refused only in first place: "a-" and
// "_-x" pass.
TEST(DaduzPrinterBindingTest, QueueNamesOfCupsLettersOnly) {
    struct {
        std::string queue;
        bool valid;
    } const cases[] = {
        {"XP-420B", true},
        {"Label_printer.1", true},
        {"a", true},
        {std::string(127, 'q'), true},
        {std::string(126, 'q') + "-._", false},  // 129 characters
        {std::string(128, 'q'), false},
        {"", false},
        {"XP 420B", false},
        {"Этикетки", false},
        {"queue/other", false},
        {"a\tb", false},
        {"a;rm", false},
        // It would reach lpstat or cupsenable as an option.
        {"-h", false},
        {"--help", false},
        {"-", false},
        {"a-", true},
        {"_-x", true},
    };
    for (const auto& c : cases) {
        // ErrorOf gives "no error" when the call throws nothing, so one comparison serves accepted
        // and refused names alike.
        EXPECT_EQ(test::ErrorOf([&] { DaduzPrinterBinding::Validate({c.queue}); }),
                  c.valid ? "no error" : "PRINTER_BINDING: queue")
            << c.queue;
    }
}

TEST(DaduzPrintJobTest, DigestOfTheBytes) {
    // The iterator pair hands over exactly three bytes. A terminating zero among them would give
    // another digest.
    const std::string text = "abc";
    const DaduzPrintJob job =
        DaduzPrintJob::Make("job-1", test::Example(), 3, {text.begin(), text.end()});
    // FIPS 180-2, appendix B.1.
    EXPECT_EQ(job.Sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(job.Copies, 3);
    // Appending to Bytes leaves the copy's Sha256 as it was, so the inequality below shows that
    // the comparison looks at the bytes and not only at the digest. A job without bytes still gets
    // a digest, the SHA-256 of empty input.
    DaduzPrintJob other = job;
    EXPECT_EQ(other, job);
    other.Bytes.push_back('\n');
    EXPECT_NE(other, job);
    EXPECT_EQ(DaduzPrintJob::Make("e", test::Example(), 1, {}).Sha256,
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(DaduzPrintRecordsTest, OutcomesAndApprovalsAreValues) {
    const DaduzPrintOutcome sent{DaduzPrintState::Submitted, "job 12"};
    const DaduzPrintOutcome other = sent.WithDetail("job 13");
    EXPECT_EQ(other.State, DaduzPrintState::Submitted);
    EXPECT_EQ(other.Detail, "job 13");
    EXPECT_NE(other, sent);
    EXPECT_EQ(Name(DaduzPrintState::Prepared), "Prepared");
    EXPECT_EQ(Name(DaduzPrintState::Submitted), "Submitted");
    EXPECT_EQ(Name(DaduzPrintState::DeliveryUnknown), "DeliveryUnknown");
    EXPECT_EQ(Name(DaduzPrintState::Refused), "Refused");
    // The number is pinned as well as the name: a state inserted ahead of Refused would shift it
    // and fail here.
    EXPECT_EQ(int(DaduzPrintState::Refused), 3);

    const DaduzPrintApproval a{"job-1", "00", "Daduz 58x40", 2, "XP-420B", 3};
    DaduzPrintApproval b = a;
    EXPECT_EQ(a, b);
    b.ProfileRevision = 3;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace daduz
