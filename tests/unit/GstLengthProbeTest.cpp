/*
 * Checks a blocking length probe against media generated once per suite into one temporary
 * directory that the tests share. One test compares lengths with known values, one feeds it input
 * that cannot play and bounds how long it takes to give up, and one calls a single probe object
 * from twelve threads.
 */
#include "platform/GstLengthProbe.h"
#include "support/MediaBytes.h"
#include "support/TempDir.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The discoverer fallback on real files, also from several threads at once.

namespace {

class GstLengthProbeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TempDir;
        // The MP2 tone is 94 buffers of 1024 samples at 48000 Hz: 96256 / 48000 is 2.005 s, hence
        // the 2005 ms expected below.
        const std::string script =
            "import sys; sys.path.insert(0, '" QUINLET_SOURCE_DIR "/tests/system'); import media; "
            "d = sys.argv[1]; media.make_avi(d + '/clip.avi', 2.0); media._gst_launch('audiotestsrc', 'num-buffers=94', "
            "'samplesperbuffer=1024', '!', 'audio/x-raw,rate=48000,channels=2', '!', 'twolamemp2enc', '!', "
            "'filesink', 'location=' + d + '/tone.mp2')";
        const std::string command = "python3 -c \"" + script + "\" '" + dir_->Path() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << "could not generate the test media";
        // 66150 frames last the expected 1500 ms at 44100 frames a second.
        dir_->Write("tone.wav", WavBytes({.frames = 66150}));
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static inline TempDir* dir_ = nullptr;
};

TEST_F(GstLengthProbeTest, MeasuresWhatGStreamerPlays)
{
    GstLengthProbe probe;
    const struct {
        const char* file;
        int64_t ms;
    } cases[] = {{"tone.wav", 1500}, {"clip.avi", 2000}, {"tone.mp2", 2005}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::optional<int64_t> length = probe.probe(dir_->File(c.file));
        ASSERT_TRUE(length.has_value());
        EXPECT_NEAR(double(*length), double(c.ms), 100.0);
    }
}

TEST_F(GstLengthProbeTest, FailsInBoundedTimeOnWhatDoesNotPlay)
{
    GstLengthProbe probe;
    const std::string fifo = dir_->File("pipe.mp3");
    // Opening a pipe for reading blocks until a writer appears, and none does here, so only a time
    // limit can end this case.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string cases[] = {
        dir_->File("missing.mp3"),
        dir_->Write("text.mp3", std::string(4000, 'x')),
        dir_->Write("zeros.avi", std::string(65536, '\0')),
        fifo,
        dir_->Path(),
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(probe.probe(path), std::nullopt);
        EXPECT_LT(clock.elapsed(), GstLengthProbe::kTimeoutMs + 2000) << "the probe did not give up";
    }
}

TEST_F(GstLengthProbeTest, ThreadsProbeSideBySide)
{
    GstLengthProbe probe;
    const std::string files[] = {dir_->File("clip.avi"), dir_->File("tone.wav"), dir_->File("tone.mp2")};
    const int64_t expected[] = {2000, 1500, 2005};
    std::vector<std::optional<int64_t>> results(12);
    std::vector<std::thread> threads;
    // The vector is sized beforehand and thread i writes only element i, so the writes need no
    // lock. With i % 3, four threads share each file.
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = probe.probe(files[i % 3]); });
    // The results are read only after every thread has been joined.
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(files[i % 3]);
        ASSERT_TRUE(results[i].has_value());
        EXPECT_NEAR(double(*results[i]), double(expected[i % 3]), 100.0);
    }
}

}  // namespace
