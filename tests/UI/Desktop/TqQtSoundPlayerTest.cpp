/*
 * Loads the three message sounds through the sound player and follows each id to its ready state,
 * then repeats the load with a module path that does not exist. createSound() hands out the id,
 * with 0 for a path that is no file, and effectStatus() tells how far the module got.
 */
#include <gtest/gtest.h>

#include <set>

#include "UI/Platform/TqQtSoundPlayer.h"
#include "UI/Platform/TqSoundEffectModule.h"
#include "uisupport/TqUiTestLoop.h"

TEST(QtSoundPlayer, EachOfTheThreeSoundsLoadsAndAMissingFileGetsNoId) {
    TqQtSoundPlayer player;
    const std::filesystem::path folder = TQ_SOUNDS_DIR;
    EXPECT_EQ(player.createSound(folder / "missing.wav"), 0u);
    EXPECT_EQ(player.createSound(folder), 0u) << "a folder is no sound";

    // A set drops duplicates, so a size of 3 proves that the ids differ.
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
        // Loaded through the module from our own files (playing needs an
        // audio device, which a test machine may lack; the decoding does not).
        ASSERT_TRUE(player.effectStatus(id)) << "the module was not loaded";
        EXPECT_TRUE(tqUiRunUntil(
            [&player, id] { return player.effectStatus(id) != kTqSoundEffectLoading; }));
        EXPECT_EQ(player.effectStatus(id), kTqSoundEffectReady);
    }
    player.playSound(9999);  // an unknown id plays nothing
    tqUiDrain();
}

TEST(QtSoundPlayer, WithoutItsModuleSoundsStaySilent) {
    TqQtSoundPlayer player("/nonexistent/libtq_sound_effects.so");
    // The id is given although no module can be loaded; the missing status below is what shows it.
    const std::uint32_t id =
        player.createSound(std::filesystem::path(TQ_SOUNDS_DIR) / "message0.wav");
    EXPECT_NE(id, 0u);
    player.playSound(id);
    tqUiDrain();
    EXPECT_FALSE(player.effectStatus(id));
}
