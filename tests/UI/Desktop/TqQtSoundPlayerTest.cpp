#include <gtest/gtest.h>

#include <QtMultimedia/QSoundEffect>

#include <set>

#include "UI/Platform/TqQtSoundPlayer.h"
#include "uisupport/TqUiTestLoop.h"

TEST(QtSoundPlayer, EachOfTheThreeSoundsLoadsAndAMissingFileGetsNoId) {
    TqQtSoundPlayer player;
    const std::filesystem::path folder = TQ_SOUNDS_DIR;
    EXPECT_EQ(player.createSound(folder / "missing.wav"), 0u);
    EXPECT_EQ(player.createSound(folder), 0u) << "a folder is no sound";

    std::set<std::uint32_t> ids;
    for (const char* name : {"message0.wav", "message1.wav", "message2.wav"}) {
        const std::uint32_t id = player.createSound(folder / name);
        EXPECT_NE(id, 0u) << name;
        ids.insert(id);
        player.playSound(id);
    }
    EXPECT_EQ(ids.size(), 3u);
    tqUiDrain();
    for (const std::uint32_t id : ids) {
        QSoundEffect* effect = player.effect(id);
        ASSERT_NE(effect, nullptr);
        // Loaded from our own files (playing needs an audio device, which a
        // test machine may lack; the decoding does not).
        EXPECT_TRUE(tqUiRunUntil([effect] { return effect->status() != QSoundEffect::Loading; }));
        EXPECT_EQ(effect->status(), QSoundEffect::Ready)
            << effect->source().toString().toStdString();
    }
    player.playSound(9999);  // an unknown id plays nothing
    tqUiDrain();
}
