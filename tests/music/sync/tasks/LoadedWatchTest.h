#pragma once

#include "tests/music/sync/WatchLibrary.h"

#include "music/sync/watchlibrary/PersonalMusicCache.h"

#include <gtest/gtest.h>

#include <memory>

namespace synctest {

// A stand-in watch over plain HTTP and a watch library cache that has read it.
class LoadedWatchTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture.open(Transport::Plain));
        reload();
    }

    // Reads the watch into a fresh cache, as a refresh does.
    void reload() {
        cache = Music::PersonalMusicCache::create();
        WebDav::Client client = fixture.client();
        ASSERT_FALSE(cache->update(client).hasError());
    }

    WatchFixture fixture;
    std::shared_ptr<Music::PersonalMusicCache> cache;
};

}  // namespace synctest
