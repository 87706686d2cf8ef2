/*
 * Runs tq-voice as a separate process on files in the test's home folder, and checks its exit
 * code, its output and the sizes of the files it writes.
 */
#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QStringList>

#include <filesystem>
#include <string>

#include "UI/Voice/TqVoiceFiles.h"
#include "support/TqTestHome.h"

namespace fs = std::filesystem;

namespace {

class TqVoiceToolTest : public TqTestHome {
protected:
    // Runs tq-voice; answers its exit code and keeps what it printed.
    int run(const QStringList& arguments) {
        QProcess tool;
        tool.start(QStringLiteral(TQ_VOICE_TOOL), arguments);
        EXPECT_TRUE(tool.waitForFinished(60000));
        printed = tool.readAllStandardOutput().trimmed().toStdString();
        // A crash answers -1, which matches none of the codes the test expects.
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }
    std::string printed;
};

TEST_F(TqVoiceToolTest, ConvertsAFileBothWaysAndPrintsItsLength) {
    const std::string samples = tqPcm16(tqSine(100));
    // The folder name is not ASCII, so it must survive both the arguments and the printed path.
    const fs::path wav = home() / "录音" / "tone.wav";
    tqWriteVoiceFile(wav, tqWav(&samples));

    ASSERT_EQ(run({QStringLiteral("to-amr"), QString::fromStdString(wav.string())}), 0);
    const fs::path amr = home() / "录音" / "tone.amr";
    EXPECT_EQ(printed, amr.string());
    // The 6-byte magic, then 32 bytes for each of the 100 frames.
    EXPECT_EQ(fs::file_size(amr), 6u + 100 * 32);

    ASSERT_EQ(run({QStringLiteral("seconds"), QString::fromStdString(amr.string())}), 0);
    // 100 frames of 20 ms.
    EXPECT_EQ(printed, "2.00");

    // Removed so that the file measured below is one the tool wrote.
    fs::remove(wav);
    ASSERT_EQ(run({QStringLiteral("to-wav"), QString::fromStdString(amr.string())}), 0);
    EXPECT_EQ(printed, wav.string());
    EXPECT_EQ(fs::file_size(wav), 48u + 100 * 320);

    // A file of the wrong kind gives 1, an unknown command 2.
    EXPECT_EQ(run({QStringLiteral("seconds"), QString::fromStdString(wav.string())}), 1);
    EXPECT_EQ(run({QStringLiteral("to-wav"), QString::fromStdString(wav.string())}), 1);
    EXPECT_EQ(run({QStringLiteral("length"), QString::fromStdString(amr.string())}), 2);
}

}  // namespace
