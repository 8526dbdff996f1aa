// The Convolution card's parts and its applier: the picker's folder listing, arrows, a
// non-WAV choice and a FIFO chosen; the description from the header alone; the applier's
// checks in order (nothing read past a bad header), the resampled response and its line.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/convolution_process.h"
#include "fake_command_host.h"
#include "helpers_dsp/resample.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "ir_picker/convolution_card.h"
#include "ir_picker/ir_picker.h"
#include "nodes/plans/plan_convolution.h"
#include "operations/impulse_response.h"
#include "overlay_ui/overlay_prompt.h"
#include "riff_fixtures.h"
#include "temp_dir.h"
#include "watched_fifo.h"

namespace {

using namespace pellisar;
using commands_test::FakeHost;
using commands_test::Json;
namespace fs = std::filesystem;

// A 16-bit PCM file of `frames` frames: a decaying click on every channel.
void write_response(const fs::path& path, int channels, uint32_t rate, int64_t frames) {
    // Samples are interleaved, with every channel of a frame before the next frame. The first is
    // 16000, about half of full scale, and frame 20 is down to about 5886. The value goes through
    // int16_t so that the unsigned bytes hold its 16-bit pattern. Zero frames make a valid file
    // with an empty data chunk.
    std::string data;
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            data += riff_fixtures::u16le(static_cast<uint16_t>(static_cast<int16_t>(16000.0 * std::exp(-0.05 * f))));
    // This creates no folders, so the tests that write into a subfolder must make it first.
    riff_fixtures::write_bytes(
        path, riff_fixtures::riff_bytes({{"fmt ", riff_fixtures::fmt_body(1, static_cast<uint16_t>(channels), rate, 16)},
                                        {"data", data}}));
}

// The picker and the card take Qt strings, while the temporary folder gives filesystem paths.
QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Covers a whole round trip: the empty picker, the listing, and the arrows past both ends.
TEST(IrPicker, ListsTheFoldersWavFilesInCharacterOrderAndTheArrowsWrap) {
    TempDir dir;
    for (const char* name : {"a.wav", "B.WAV", "c.wav"}) write_response(dir.path() / name, 1, 48000, 8);
    riff_fixtures::write_bytes(dir.path() / "notes.txt", "not audio");
    // An empty start path leaves the picker without a choice, with its default text and its arrows
    // off.
    IrPicker picker(QString{});
    EXPECT_EQ(picker.info_label()->text(), "No impulse response chosen.");
    EXPECT_FALSE(picker.next_button()->isEnabled());
    QSignalSpy chosen(&picker, &IrPicker::ir_changed);
    picker.load_folder_of(q(dir.path() / "a.wav"));
    // Capital letters come before small ones in character order, so B.WAV leads a.wav. The
    // extension counts in either case, and notes.txt is left out.
    EXPECT_EQ(picker.names(), (QStringList{"B.WAV", "a.wav", "c.wav"}));
    // Loading the folder announces the chosen file once, not once for each file listed.
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), q(dir.path() / "a.wav"));
    EXPECT_TRUE(picker.previous_button()->isEnabled());
    picker.next_button()->click();
    EXPECT_EQ(picker.current_path(), q(dir.path() / "c.wav"));
    picker.next_button()->click();  // from the last to the first
    EXPECT_EQ(picker.current_path(), q(dir.path() / "B.WAV"));
    picker.previous_button()->click();  // and back
    EXPECT_EQ(picker.current_path(), q(dir.path() / "c.wav"));
    // One signal from the load and one from each of the three arrow clicks.
    EXPECT_EQ(chosen.count(), 4);
}

// A file of another kind chosen through "All Files" lists its own folder and selects
// the folder's first WAV file, or nothing when the folder holds none.
TEST(IrPicker, ANonWavChoiceListsItsFolderAndSelectsItsFirstWavFile) {
    TempDir dir;
    fs::create_directories(dir.path() / "irs");
    fs::create_directories(dir.path() / "docs");
    for (const char* name : {"plate.wav", "hall.wav"}) write_response(dir.path() / "irs" / name, 1, 48000, 8);
    riff_fixtures::write_bytes(dir.path() / "irs" / "notes.txt", "not audio");
    riff_fixtures::write_bytes(dir.path() / "docs" / "readme.txt", "not audio");
    write_response(dir.path() / "room.wav", 1, 48000, 8);
    IrPicker picker(QString{});
    picker.load_folder_of(q(dir.path() / "room.wav"));
    EXPECT_FALSE(picker.next_button()->isEnabled());  // one file: the arrows stay off

    // Attached after the first load, so the counts below cover only the two choices that follow.
    QSignalSpy chosen(&picker, &IrPicker::ir_changed);
    picker.load_folder_of(q(dir.path() / "irs" / "notes.txt"));
    EXPECT_EQ(picker.names(), (QStringList{"hall.wav", "plate.wav"}));
    // The first file in sorted order, hall.wav, although plate.wav was written first.
    EXPECT_EQ(picker.current_path(), q(dir.path() / "irs" / "hall.wav"));
    EXPECT_TRUE(picker.next_button()->isEnabled());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), q(dir.path() / "irs" / "hall.wav"));

    // Puts other text in the label, so that finding the default text again after the next load
    // proves that it was reset.
    picker.set_info(QStringLiteral("1 ch, 48000 Hz, 0.00 s"));
    picker.load_folder_of(q(dir.path() / "docs" / "readme.txt"));
    EXPECT_TRUE(picker.names().isEmpty());
    EXPECT_TRUE(picker.current_path().isEmpty());
    EXPECT_FALSE(picker.next_button()->isEnabled());
    EXPECT_EQ(picker.info_label()->text(), "No impulse response chosen.");
    // Still the one signal from the irs folder: losing the choice clears the path and the label
    // without announcing a new response.
    EXPECT_EQ(chosen.count(), 1);
}

// A FIFO with a WAV name, chosen in the dialog, is the choice: listed among its folder's
// WAV files (or alone) and picked, never passed over for another file or for nothing.
TEST(IrPicker, AFifoChosenIsListedAndPickedInsteadOfPassedOver) {
    TempDir dir;
    fs::create_directories(dir.path() / "irs");
    fs::create_directories(dir.path() / "takes");
    for (const char* name : {"plate.wav", "hall.wav"}) write_response(dir.path() / "irs" / name, 1, 48000, 8);
    // live.wav sorts between the two regular files, so a picker that fell back to the first entry
    // would show hall.wav and fail.
    const fifo_test::WatchedFifo in_irs(dir.path() / "irs" / "live.wav", std::chrono::seconds(5));
    const fifo_test::WatchedFifo alone(dir.path() / "takes" / "take.wav", std::chrono::seconds(5));
    IrPicker picker(QString{});
    QSignalSpy chosen(&picker, &IrPicker::ir_changed);

    picker.load_folder_of(in_irs.text());
    EXPECT_EQ(picker.names().join(',').toStdString(), "hall.wav,live.wav,plate.wav");
    EXPECT_EQ(picker.current_path().toStdString(), in_irs.path().string());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString().toStdString(), in_irs.path().string());

    // The second folder holds nothing but the FIFO, so passing it over would leave an empty list
    // and no choice.
    picker.load_folder_of(alone.text());
    EXPECT_EQ(picker.names().join(',').toStdString(), "take.wav");
    EXPECT_EQ(picker.current_path().toStdString(), alone.path().string());
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.at(1).at(0).toString().toStdString(), alone.path().string());
    // Opening a FIFO for reading normally waits until a writer comes, which would freeze the
    // interface. Listing and picking it must therefore work without opening it.
    EXPECT_FALSE(in_irs.blocked_someone() || alone.blocked_someone()) << "the picker opened a FIFO";
}

// The card describes the FIFO as it does any file it cannot read, naming it, at once.
TEST(ConvolutionCard, AFifoChosenIsDescribedAsAFileThatCannotBeRead) {
    TempDir dir;
    const fifo_test::WatchedFifo fifo(dir.path() / "take.wav", std::chrono::seconds(5));
    QWidget window;
    window.resize(900, 700);
    // The apply callback does nothing, as this test never gets as far as applying.
    OverlayPrompt* card = show_convolution(&window, 2, 48000, QString{}, [](const ProcessValues&) {}, &window);
    ASSERT_NE(card, nullptr);
    auto* picker = card->findChild<IrPicker*>();
    ASSERT_NE(picker, nullptr);
    // Loads through the card's own picker, so the text checked next is what the card wrote into
    // the label for that choice.
    picker->load_folder_of(fifo.text());
    // The message gives the file name alone, without its folder.
    EXPECT_EQ(picker->info_label()->text().toStdString(), "Could not read that file: 'take.wav' is not a regular file");
    EXPECT_FALSE(fifo.blocked_someone()) << "the description waited on the FIFO";
}

// The files differ in one respect each, and the two numbers passed in are the document's channel
// count and rate.
TEST(ConvolutionCard, TheDescriptionReadsTheHeaderAndNamesTheFirstWarning) {
    TempDir dir;
    // The lengths come from frames over rate: 480 / 48000 and 441 / 44100 are both 0.01 s, and
    // 3100 / 100 is 31 s, just over the limit of 30.
    write_response(dir.path() / "mono.wav", 1, 48000, 480);
    write_response(dir.path() / "cd.wav", 2, 44100, 441);
    write_response(dir.path() / "long.wav", 2, 100, 3100);
    riff_fixtures::write_bytes(dir.path() / "bad.wav", "RIFF");
    EXPECT_EQ(describe_impulse_response(q(dir.path() / "mono.wav"), 2, 48000),
              "1 ch, 48000 Hz, 0.01 s   \u26a0 this file is 2-channel; the IR must match");
    EXPECT_EQ(describe_impulse_response(q(dir.path() / "cd.wav"), 2, 48000), "2 ch, 44100 Hz, 0.01 s   it will be resampled");
    EXPECT_EQ(describe_impulse_response(q(dir.path() / "cd.wav"), 2, 44100), "2 ch, 44100 Hz, 0.01 s");
    // At 100 Hz this file would need resampling too, but the warning takes the place of that note.
    EXPECT_EQ(describe_impulse_response(q(dir.path() / "long.wav"), 2, 48000),
              "2 ch, 100 Hz, 31.00 s   \u26a0 longer than 30 s");
    // The first 26 characters are the fixed part, up to and including the space after the colon.
    // What follows is the reader's own reason and is left open.
    EXPECT_EQ(describe_impulse_response(q(dir.path() / "bad.wav"), 2, 48000).left(26), "Could not read that file: ");
}

// Calls the applier directly with card values, without opening a card. The document is always node
// 1 and the response is always a file in the temporary folder.
class ConvolutionApplier : public ::testing::Test {
protected:
    // Replaces node 1 with a new document of 2000 frames. The reference returned is good until the
    // node is replaced again.
    WaveDocument& open(int channels, int64_t rate) {
        host.nodes[1] = CommandNode{1, commands_test::document_of(2000, channels, rate), QStringLiteral("pad.wav")};
        return *host.nodes.at(1).doc;
    }
    // Full mix and 0 dB keep the dry signal and the trim out of the way. An empty path stands for
    // a card on which no response was chosen.
    void apply(const fs::path& ir, bool keep_tail = true) {
        _apply_convolution(host, 1, Json{{"mix", 100.0}, {"wet_gain_db", 0.0}, {"keep_tail", keep_tail},
                                         {"ir_path", ir.empty() ? std::string() : ir.string()}});
    }
    // Tells a refusal made up front from one made inside a job: the fake host records each job as
    // a call starting with "job".
    bool ran_a_job() const {
        for (const std::string& call : host.calls)
            if (call.rfind("job", 0) == 0) return true;
        return false;
    }
    TempDir dir;
    FakeHost host;
};

// The document has two channels at 1000 Hz, and each file breaks one rule while meeting those
// checked before it.
TEST_F(ConvolutionApplier, RefusalsComeFromTheHeaderBeforeAnySampleIsRead) {
    WaveDocument& doc = open(2, 1000);
    write_response(dir.path() / "mono.wav", 1, 1000, 10);
    write_response(dir.path() / "long.wav", 2, 100, 3100);
    write_response(dir.path() / "empty.wav", 2, 1000, 0);
    // A split second at its own rate, but no ratio the resampler can take to 1 kHz.
    write_response(dir.path() / "fast.wav", 2, 4294967295u, 100);
    // Has the RIFF and WAVE marks but no proper chunk after them, so the reader has to refuse it.
    riff_fixtures::write_bytes(dir.path() / "bad.wav", "RIFF....WAVEjunk");
    struct Case {
        fs::path ir;
        std::string line;
    };
    // The last file, at 4294967295 Hz, has the right channel count and lasts far less than a
    // second, so it passes the length check and fails on the ratio, about 1000 to 4.3 billion.
    const std::vector<Case> cases = {
        {{}, "INFO Convolution: choose an impulse response first."},
        {dir.path() / "mono.wav",
         "WARN Convolution: the impulse response is 1-channel and this file is 2-channel. Convert one of them first."},
        {dir.path() / "long.wav", "WARN Convolution: that impulse response is 31.0 s, longer than the 30 s limit."},
        {dir.path() / "empty.wav", "WARN Convolution: that impulse response holds no audio."},
        {dir.path() / "fast.wav",
         "WARN Convolution: could not read the impulse response \u2014 Cannot resample from 4294967295 Hz to 1000 Hz: "
         "the ratio is too small."},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the comparison also proves there is exactly one line for
        // each refusal.
        host.lines.clear();
        apply(c.ir);
        EXPECT_EQ(host.lines, std::vector<std::string>{c.line});
        EXPECT_FALSE(ran_a_job()) << c.line;
    }
    host.lines.clear();
    // Kept out of the table because only the start of its line is fixed. The rest is the reader's
    // reason.
    apply(dir.path() / "bad.wav");
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0].rfind("WARN Convolution: could not read the impulse response \u2014 ", 0), 0u)
        << host.lines[0];
    // Checked once after all the refusals: none of them has pushed an edit or remembered the
    // folder it was pointed at.
    EXPECT_FALSE(doc.edits().can_undo());
    EXPECT_FALSE(host.settings.contains("last_ir_dir"));
    EXPECT_FALSE(host.settings.contains("process_params"));  // Convolution remembers no values
}

TEST_F(ConvolutionApplier, AResponseAtAnotherRateIsResampledThenTheWholeFileConvolved) {
    WaveDocument& doc = open(2, 44100);
    doc.set_selection(100, 200);  // ignored: the whole file
    write_response(dir.path() / "hall.wav", 2, 48000, 480);
    // Repeats the applier's steps by hand, read, resample, plan, to get an edit to compare with.
    // It must be planned before apply() runs, while the document still holds the original samples.
    const WavData ir = read_wav(dir.path() / "hall.wav");
    const Block response = resample_quality(ir.samples, 48000, 44100);
    const Json values = {{"mix", 100.0}, {"wet_gain_db", 0.0}, {"keep_tail", true}};
    const auto expected_edit = plan_convolution(doc, response, values);

    apply(dir.path() / "hall.wav");
    // Reading the response and convolving with it are two jobs, each with its own message.
    EXPECT_EQ(host.job_messages, (std::vector<std::string>{"Reading hall.wav\u2026", "Convolving with hall.wav\u2026"}));
    // Full convolution gives the sum of both lengths less one. 480 frames at 48000 Hz become about
    // 441 at 44100, so the file grows by some 440 frames, the 0:00:00.010 in the line below.
    ASSERT_EQ(doc.frames(), 2000 + response.frames() - 1);
    EXPECT_EQ(host.lines.back().rfind("INFO Convolution with hall.wav: 100% mix; the file grew by 0:00:00.010; peak ",
                                      0),
              0u)
        << host.lines.back();
    EXPECT_EQ(host.settings["last_ir_dir"], dir.path().string());
    const Block applied = doc.read(0, doc.frames());
    // Takes the applied edit back and pushes the one planned by hand on the same document, so both
    // results start from the same samples and must match exactly, not just closely.
    doc.edits().undo(doc);
    doc.edits().push(expected_edit, doc);
    const Block expected = doc.read(0, doc.frames());
    for (int c = 0; c < 2; ++c)
        for (int64_t f = 0; f < expected.frames(); ++f) ASSERT_EQ(applied.at(c, f), expected.at(c, f)) << c << " " << f;

    // Back to the original 2000 frames before the run without a tail, which must keep that length
    // and leave the note on growth out of its line.
    doc.edits().undo(doc);
    apply(dir.path() / "hall.wav", /*keep_tail=*/false);
    EXPECT_EQ(doc.frames(), 2000);
    EXPECT_EQ(host.lines.back().find("grew"), std::string::npos) << host.lines.back();
}

// The line's last note, from the result's peak: a response that lifts a quiet file past
// full scale clips, the same response turned down does not.
TEST_F(ConvolutionApplier, TheLineSaysWhenTheResultClips) {
    // One channel at 1000 Hz, the same as the document below, so neither a mismatch nor resampling
    // plays a part.
    write_response(dir.path() / "room.wav", 1, 1000, 40);
    struct Case {
        double wet_gain_db;
        bool clips;
    };
    for (const Case& c : {Case{0.0, false}, Case{60.0, true}}) {
        // A new host for each level, so that neither the earlier edit nor its lines carry over.
        host = FakeHost{};
        Block quiet = Block::zeros(1, 2000);
        // A steady 0.001. A trim of 60 dB multiplies by 1000, which brings this to full scale even
        // before the samples of the response add up. At 0 dB it stays far below.
        for (int64_t f = 0; f < 2000; ++f) quiet.row(0)[f] = 0.001f;
        host.nodes[1] = CommandNode{1, std::make_shared<WaveDocument>(segment_list_from_store(
                                           std::make_shared<MemoryStore>(std::move(quiet))), 1000),
                                    QStringLiteral("pad.wav")};
        _apply_convolution(host, 1, Json{{"mix", 100.0}, {"wet_gain_db", c.wet_gain_db}, {"keep_tail", false},
                                         {"ir_path", (dir.path() / "room.wav").string()}});
        ASSERT_FALSE(host.lines.empty());
        const std::string note = " \u2014 it clips; undo and lower the trim.";
        const std::string& line = host.lines.back();
        EXPECT_EQ(line.rfind("INFO Convolution with room.wav: 100% mix; peak ", 0), 0u) << line;
        // The size is compared first, as the subtraction would wrap around for a line shorter than
        // the note. The result is checked both ways: the note must end the line when it clips and
        // be absent when it does not.
        EXPECT_EQ(line.size() > note.size() && line.substr(line.size() - note.size()) == note, c.clips) << line;
    }
}

// The response's read is a job of its own: its read and its resampling each end on a
// report and a check of the token, so a Cancel made during either stops it there.
TEST(ImpulseResponseRead, ACancelMadeAtAnyPhaseEndStopsTheReadBeforeTheNext) {
    TempDir dir;
    write_response(dir.path() / "hall.wav", 2, 48000, 480);
    struct Case {
        const char* name;
        int64_t rate;
        std::vector<double> reports;  // what a whole read reports
    };
    // At the response's own rate there is one phase and one report, 1.0. With resampling the read
    // ends at 0.5 and the resampling at 1.0.
    for (const Case& c : {Case{"at the response's own rate", 48000, {1.0}},
                          Case{"resampled to the document's rate", 44100, {0.5, 1.0}}}) {
        SCOPED_TRACE(c.name);
        std::vector<double> seen;
        // The null token means that this run cannot be cancelled. It records the reports of a
        // whole read, which the cancelled runs are then measured against.
        const Block whole = read_impulse_response(dir.path() / "hall.wav", c.rate,
                                                  {nullptr, [&](double f) { seen.push_back(f); }, "Convolution"});
        EXPECT_EQ(seen, c.reports);
        EXPECT_EQ(whole.channels(), 2);
        // One run for each report, cancelled at that very report, so the end of each phase is
        // tried in turn, the last one included.
        for (size_t at = 0; at < c.reports.size(); ++at) {
            SCOPED_TRACE("cancelled at report " + std::to_string(at));
            CancelToken token;
            size_t reports = 0;
            const ImpulseReadRun run{&token, [&](double) {
                                         // The cancel comes from inside the report itself, so the
                                         // check of the token must follow the report. With the
                                         // check first, a cancel at the last report would go
                                         // unseen.
                                         if (reports++ == at) token.cancel();
                                     },
                                     "Convolution"};
            try {
                read_impulse_response(dir.path() / "hall.wav", c.rate, run);
                // Reached only if the read returned normally, which even a cancel at the final
                // report must prevent.
                ADD_FAILURE() << "the read ended without noticing the cancel";
            } catch (const Cancelled& e) {
                // The exception carries the name that was given in the run, not one of the
                // reader's own.
                EXPECT_STREQ(e.what(), "Convolution");
            }
            // A cancel at report 0 allows one report in total, and at report 1 two. One more would
            // mean that the next phase had run.
            EXPECT_EQ(reports, at + 1) << "the read went on after the cancel";
        }
    }
}

}  // namespace
