// The download worker over the short-session socket (the resource packets of
// a fake store): parts, resume, names and folders, digests, deciphering and
// the final move.
#include <openssl/evp.h>
#include <openssl/provider.h>

#include "TqProtocol/Resource/TqNetFileProcessInfo.h"
#include "TqProtocol/Resource/TqResNetDownloadWorker.h"
#include "TqProtocol/Resource/TqResNetWorkerFixture.h"

#include <algorithm>
#include <future>
#include <thread>

namespace {

namespace fs = std::filesystem;

// `plain` enciphered by OpenSSL: SM4-ECB with padding over the whole file, or
// RC4 restarted every `restart` bytes (0: one keystream for the whole file).
tq::Bytes opensslEncipher(const char* cipherName, const tq::Bytes& plain, const std::string& key,
                          std::size_t restart = 0) {
    // RC4 lives in OpenSSL 3's legacy provider. Loading a provider by hand turns off the automatic
    // loading of the default one, so that one has to be loaded by hand as well, or the SM4 fetch
    // would fail. The statics load both once, on the first call, and keep them for the rest of the
    // process.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
    (void)legacy;
    (void)standard;
    // The name picks the cipher from the loaded providers. A failed fetch is reported here with
    // its name, since the null pointer alone would not tell which cipher was missing.
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, cipherName, nullptr);
    EXPECT_NE(cipher, nullptr) << cipherName;
    tq::Bytes out;
    // With restart 0 the step is the whole file, so the loop below runs once. The lower bound of 1
    // keeps the step from being 0 for an empty plain text, which still gets one pass and so its
    // padding block. With 5000 bytes and a restart of 2048 the pieces are 2048, 2048 and 904 bytes
    // long.
    const std::size_t step = restart == 0 ? std::max<std::size_t>(plain.size(), 1) : restart;
    for (std::size_t offset = 0; offset < std::max<std::size_t>(plain.size(), 1); offset += step) {
        // A fresh context for each piece is what restarts the keystream: RC4 carries its state
        // from one byte to the next, and a context used again would go on with it.
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        // The cipher is set first without a key, so that the key length is fixed before the second
        // call hands over the key. OpenSSL reads the key through a bare pointer, hence `key` must
        // hold at least 16 bytes.
        EVP_EncryptInit_ex2(ctx, cipher, nullptr, nullptr, nullptr);
        EVP_CIPHER_CTX_set_key_length(ctx, 16);
        EVP_EncryptInit_ex2(ctx, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                            nullptr, nullptr);
        const std::size_t length = std::min(step, plain.size() - offset);
        // A block cipher with padding writes up to one block more than it was given, so the buffer
        // needs spare room beyond the input.
        tq::Bytes piece(length + 32);
        int written = 0;
        int tail = 0;
        EVP_EncryptUpdate(ctx, piece.data(), &written, plain.data() + offset,
                          static_cast<int>(length));
        EVP_EncryptFinal_ex(ctx, piece.data() + written, &tail);
        // Cuts the spare room off again. SM4 pads 5000 bytes to 5008, the next multiple of 16,
        // while RC4 gives back as many bytes as it took.
        piece.resize(static_cast<std::size_t>(written + tail));
        out.insert(out.end(), piece.begin(), piece.end());
        EVP_CIPHER_CTX_free(ctx);
    }
    EVP_CIPHER_free(cipher);
    return out;
}

class TqResNetDownloadWorkerTest : public TqResNetWorkerTest {
protected:
    // An enciphered resource of the fake store: `plain` stored as `stored`.
    void putSealed(const std::string& id, const tq::Bytes& plain, const tq::Bytes& stored,
                   std::int32_t algorithm, const std::string& key) {
        // Size and digest describe the plain text although the stored bytes are the cipher text.
        // The two lengths can differ through padding, so a test that compares sizes must know
        // which side it is looking at.
        TqModelResourceInfo info;
        info.resourceId = id;
        info.fileName = "sealed.bin";
        info.mimeType = "application/octet-stream";
        info.isEncrypted = 1;
        info.cipherAlgorithm = algorithm;
        info.size = plain.size();
        info.md5 = TqFakeResourceService::md5Hex(plain);
        service_->put(info, stored, key);
    }
};

// 2500000 bytes make two full parts of 1048576 and a rest of 402848 that starts at 2097152. The
// test also follows the bytes to their last place, with the partial file gone from the temp folder
// afterwards.
TEST_F(TqResNetDownloadWorkerTest, PartsOfAtMost1MiBLandInTheDownloadFolderUnderTheFileName) {
    const tq::Bytes bytes = pattern(2500000);
    putPlain("r1", bytes);
    const auto end = download("r1");
    EXPECT_EQ(end.code, 0);
    EXPECT_EQ(service_->callsOf("8104"),
              (std::vector<std::string>{"8104 r1 0+1048576", "8104 r1 1048576+1048576",
                                        "8104 r1 2097152+402848"}));
    const fs::path saved = folder("download") / "报告.pdf";
    EXPECT_EQ(end.info.localPath, saved.string());
    EXPECT_EQ(readFile(saved), bytes);
    EXPECT_FALSE(fs::exists(folder("temp") / "r1.lcl"));
    ASSERT_FALSE(end.progress.empty());
    EXPECT_EQ(end.progress.back(), 100.0);
    // Progress may repeat a value but must not step back, and the check before this one wants its
    // last value to be exactly 100.
    EXPECT_TRUE(std::is_sorted(end.progress.begin(), end.progress.end()));
}

TEST_F(TqResNetDownloadWorkerTest, APartialFileResumesByItsLengthAndOneTooLongStartsAgain) {
    struct Case {
        std::size_t size;
        std::size_t partial;
        std::vector<std::string> parts;
    };
    // 3145728 is three full parts, so 354272 bytes of the 3500000 are left to ask for. A partial
    // file of 2500 bytes cannot be the beginning of a file of 2000, so its content is given up and
    // the fetch starts at 0.
    const Case cases[] = {
        {3500000, 3145728, {"8104 r 3145728+354272"}},
        {2000, 2000, {}},  // complete already: only the digest is checked
        {2000, 2500, {"8104 r 0+2000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.partial);
        const tq::Bytes bytes = pattern(c.size, static_cast<std::uint8_t>(c.partial));
        putPlain("r", bytes);
        // The partial file is a true beginning of the resource, filled up with 0xee where it is to
        // be longer than the resource: the last case gets 2000 right bytes and 500 of filler.
        tq::Bytes partial(bytes.begin(), bytes.begin() + std::min(c.size, c.partial));
        partial.resize(c.partial, 0xee);
        writeFile(folder("temp") / "r.lcl", partial);
        // The fake store keeps its calls across the cases, which share one resource id.
        // Remembering the count here lets the check below look just at the calls this case added.
        const auto before = service_->callsOf("8104").size();
        const fs::path target = folder("download") / ("r-" + std::to_string(c.partial));
        const auto end = download("r", TqResLoadInfo::kFile, target.string());
        EXPECT_EQ(end.code, 0);
        const auto parts = service_->callsOf("8104");
        EXPECT_EQ(std::vector<std::string>(parts.begin() + static_cast<long>(before), parts.end()),
                  c.parts);
        EXPECT_EQ(readFile(target), bytes);
    }
    // A partial file of a fitting length but the wrong bytes: the digest
    // catches it, the file goes, and the next attempt fetches the whole.
    const tq::Bytes bytes = pattern(2500000, 9);
    putPlain("c", bytes);
    // One full part of filler: its length looks like a proper first part, so the worker cannot
    // tell that it is wrong before the whole file is there.
    writeFile(folder("temp") / "c.lcl", tq::Bytes(1048576, 0xee));
    const fs::path target = folder("download") / "c.bin";
    const auto end = download("c", TqResLoadInfo::kFile, target.string());
    EXPECT_EQ(end.code, 0);
    EXPECT_EQ(readFile(target), bytes);
    // Five part calls in order: the first attempt resumes at 1048576 and asks for two parts, the
    // digest fails, and the second attempt asks for three parts from 0. Had the bad partial file
    // stayed, the second attempt would have resumed from it and failed the same way.
    EXPECT_EQ(service_->callsOf("8104 c"),
              (std::vector<std::string>{"8104 c 1048576+1048576", "8104 c 2097152+402848",
                                        "8104 c 0+1048576", "8104 c 1048576+1048576",
                                        "8104 c 2097152+402848"}));
}

TEST_F(TqResNetDownloadWorkerTest, DefaultPathsFollowTheKindAndStayInsideTheirFolder) {
    struct Case {
        std::string id;
        std::int32_t resType;
        std::string fileName;
        std::string mime;
        bool sealed;
        fs::path expected;
    };
    // An empty file name falls back to the resource id. Each slash in "../../evil.sh" becomes an
    // underscore, which leaves one plain name that cannot climb out of the folder. A sealed
    // picture goes to the decrypt folder under its own name, while a sealed file goes to the
    // download folder like an open one.
    const Case cases[] = {
        {"v1", TqResLoadInfo::kVoice, "clip", "audio/amr", false, folder("voice") / "v1.amr"},
        {"p_1", TqResLoadInfo::kPicture, "a.jpg", "image/jpeg", false, folder("image") / "p_1.png"},
        {"p2", TqResLoadInfo::kPicture, "photo", "image/png", false, folder("image") / "photo.png"},
        {"f1", TqResLoadInfo::kFile, "", "text/plain", false, folder("download") / "f1"},
        {"f2", TqResLoadInfo::kFile, "../../evil.sh", "text/plain", false,
         folder("download") / ".._.._evil.sh"},
        {"s1", TqResLoadInfo::kFile, "s.bin", "", true, folder("download") / "s.bin"},
        {"s2", TqResLoadInfo::kPicture, "s.jpg", "image/jpeg", true, folder("decrypt") / "s.jpg"},
    };
    const std::string key = "0123456789abcdef";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const tq::Bytes plain = pattern(3000, static_cast<std::uint8_t>(c.id[1]));
        if (c.sealed) {
            putSealed(c.id, plain, opensslEncipher("SM4-ECB", plain, key),
                      EncryptUtils::kEncryptTypeSM4, key);
            // putSealed writes a fixed name and type, so the ones of this case replace them before
            // the download starts.
            service_->edit(c.id, [&](TqModelResourceInfo& info) {
                info.fileName = c.fileName;
                info.mimeType = c.mime;
            });
        } else {
            putPlain(c.id, plain, c.fileName, c.mime);
        }
        const auto end = download(c.id, c.resType);
        EXPECT_EQ(end.code, 0) << end.desc.value_or("");
        EXPECT_EQ(end.info.localPath, c.expected.string());
        EXPECT_EQ(readFile(c.expected), plain);
    }
    // The right file in the right place would not rule out a second one written further up, so two
    // folders outside the download folder are looked at too.
    EXPECT_FALSE(fs::exists(root_ / "evil.sh"));
    EXPECT_FALSE(fs::exists(home() / "evil.sh"));
}

TEST_F(TqResNetDownloadWorkerTest, SealedFilesDecipherPerAlgorithmAndKeepTheirCipherText) {
    const std::string key = "16-byte-rc4-key!";
    const tq::Bytes plain = pattern(5000, 9);
    const std::string plainMd5 = TqFakeResourceService::md5Hex(plain);
    struct Case {
        std::string id;
        std::int32_t algorithm;
        tq::Bytes stored;
        bool matches;
    };
    // The last case shares its first 2048 bytes of cipher text with the one before it, since both
    // keystreams start alike. After that they part, so its plain text begins correctly and goes
    // wrong later, which the digest over the whole file catches.
    const Case cases[] = {
        {"sm4", EncryptUtils::kEncryptTypeSM4, opensslEncipher("SM4-ECB", plain, key), true},
        {"rc4", 1, opensslEncipher("RC4", plain, key, 2048), true},
        // One keystream over the whole file is not what the servers store.
        {"rc4whole", 1, opensslEncipher("RC4", plain, key), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        putSealed(c.id, plain, c.stored, c.algorithm, key);
        const fs::path target = folder("download") / (c.id + ".out");
        const auto end = download(c.id, TqResLoadInfo::kFile, target.string());
        // The cipher text stays in the encrypt folder under the resource id.
        EXPECT_EQ(readFile(folder("encrypt") / c.id), c.stored);
        if (c.matches) {
            EXPECT_EQ(service_->callsOf("8108 " + c.id).size(), 1u);  // the key was asked for
            EXPECT_EQ(end.code, 0);
            EXPECT_EQ(TqFakeResourceService::md5Hex(readFile(target)), plainMd5);
        } else {
            // A wrong plain text never reaches the final path.
            EXPECT_EQ(end.code, tq::kResStateDownloadFailed);
            EXPECT_FALSE(fs::exists(target));
        }
    }
}

// Each case spoils one step of the same download of 1500000 bytes, which takes two parts, 1048576
// and 451424. The expectations cover the code handed to the caller, the final path and what stays
// in the temp folder.
TEST_F(TqResNetDownloadWorkerTest, FailuresEndWithTheirCodeAndLeaveNoCorruptFinalFile) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::int64_t code;
        bool partialKept;
    };
    const Case cases[] = {
        {"empty part",
         [&] {
             service_->setTwist([](const std::string& call) {
                 // Searching backwards from position 0 can match just at the start, so this is a
                 // test for a prefix. It holds for the part calls, which begin with "8104", and
                 // lets the "8103" query pass untouched.
                 return TqFakeResourceService::Twist{std::nullopt, call.rfind("8104", 0) == 0};
             });
         },
         tq::kResStateWriteFailed, false},
        {"part refused",
         [&] {
             service_->setTwist([](const std::string& call) {
                 TqFakeResourceService::Twist twist;
                 // The space and the plus sign pin the offset: the second part is refused while
                 // the first goes through. Its 1048576 bytes stay in the temp folder, which is why
                 // this case expects the partial file to be kept.
                 if (call.rfind("8104 x 1048576+", 0) == 0) {
                     twist.code = 805;
                 }
                 return twist;
             });
         },
         805, true},
        {"first part refused inside the call, the next not yet asked",
         [&] {
             service_->setTwist([](const std::string& call) {
                 TqFakeResourceService::Twist twist;
                 // Here part 0 itself is refused, so no beginning of the file exists that would be
                 // worth keeping, unlike in the case before.
                 if (call.rfind("8104 x 0+", 0) == 0) {
                     twist.code = 805;
                     twist.inside = true;
                 }
                 return twist;
             });
         },
         805, false},
        {"digest differs",
         [&] { service_->edit("x", [](TqModelResourceInfo& info) { info.md5 = "0123"; }); },
         tq::kResStateDownloadFailed, false},
        {"no digest",
         [&] { service_->edit("x", [](TqModelResourceInfo& info) { info.md5.reset(); }); },
         tq::kResStateDownloadFailed, false},
        {"unknown resource",
         [&] {
             // The query ahead of the parts is refused, so this attempt ends before there is a
             // size to fetch or a digest to compare.
             service_->setTwist([](const std::string& call) {
                 TqFakeResourceService::Twist twist;
                 if (call.rfind("8103", 0) == 0) {
                     twist.code = TqFakeResourceService::kNoSuchResource;
                 }
                 return twist;
             });
         },
         TqFakeResourceService::kNoSuchResource, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts clean: a partial file left by the case before would be resumed and
        // change the calls. The resource is put again because some cases edit its details, and it
        // must be in the store before arrange() runs, as the edits work on the stored entry.
        fs::remove_all(folder("temp"));
        fs::create_directories(folder("temp"));
        service_->setTwist(nullptr);
        putPlain("x", pattern(1500000));
        c.arrange();
        // Each attempt begins with one 8103 query, so the growth of this count is the number of
        // attempts. The cases share the id "x", hence the difference and not the total.
        const auto queriesBefore = service_->callsOf("8103 x").size();
        const fs::path target = folder("download") / "x.bin";
        const auto end = download("x", TqResLoadInfo::kFile, target.string());
        EXPECT_EQ(end.code, c.code);
        // Four attempts, yet one finish call: the failures in between are not reported to the
        // request.
        EXPECT_EQ(end.finishCalls, 1);
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(fs::exists(folder("temp") / "x.lcl"), c.partialKept);
        // Four attempts at most, however the failure comes.
        EXPECT_EQ(service_->callsOf("8103 x").size() - queriesBefore, 4u);
    }
}

TEST_F(TqResNetDownloadWorkerTest, ATakenFinalPathLeadsToAFreeVariantNamedInTheResource) {
    const tq::Bytes bytes = pattern(4000);
    putPlain("t1", bytes, "taken.txt", "text/plain");
    writeFile(folder("download") / "taken.txt", {1, 2, 3});
    const auto end = download("t1");
    EXPECT_EQ(end.code, 0);
    // The number goes before the extension, so the variant keeps its type. The file that was there
    // first must stay as it was, which the last check of this test looks at.
    const fs::path variant = folder("download") / "taken(1).txt";
    EXPECT_EQ(end.info.localPath, variant.string());
    EXPECT_EQ(readFile(variant), bytes);
    EXPECT_EQ(readFile(folder("download") / "taken.txt"), (tq::Bytes{1, 2, 3}));
}

TEST_F(TqResNetDownloadWorkerTest, AnAnswerForADroppedTransferChangesNothing) {
    putPlain("late", pattern(3000000));
    service_->setTwist([](const std::string& call) {
        TqFakeResourceService::Twist twist;
        // Holds the answer of the first part alone. The 3000000 bytes need three parts, so a
        // worker that went on after being dropped would show itself by asking for the third.
        twist.hold = call.rfind("8104 late 0+", 0) == 0;
        return twist;
    });
    // The request is handed to the manager directly because download() waits for the end of the
    // transfer, and a paused one does not report an end.
    TqResLoadInfo request;
    request.resouceInfo.resourceId = "late";
    request.resType = TqResLoadInfo::kFile;
    manager_->startDownload(request);
    // Waits up to about five seconds for the first part to be held. Pausing earlier could drop the
    // transfer before the request was out, and there would be no late answer to test.
    for (int i = 0; i < 500 && service_->heldCount() == 0; ++i) {
        tqOnManagerQueue(*manager_, [] {});
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(service_->heldCount(), 1u);
    // The pause has to come before the release, or the answer would be a normal one. The twist is
    // cleared in between so that a part asked after the pause would be answered too and not hang
    // unnoticed.
    manager_->pauseDownload("late");
    service_->setTwist(nullptr);
    service_->releaseHeld();
    // The answer reaches the manager's queue, and is dropped there.
    for (int i = 0; i < 20; ++i) {
        TqQueue::dispatchOnPtclRespQueue([] {});
        tqOnManagerQueue(*manager_, [] {});
    }
    EXPECT_FALSE(fs::exists(folder("temp") / "late.lcl"));
    // The two parts on their way when it was dropped; nothing after.
    EXPECT_EQ(service_->callsOf("8104").size(), 2u);
}

// The next part is asked while one is on its way (two at a time): an answer
// that comes before the one ahead of it waits, and the file takes both in
// its own order.
TEST_F(TqResNetDownloadWorkerTest, PartsOnTheirWayTogetherAreWrittenInFileOrder) {
    const tq::Bytes bytes = pattern(2500000, 7);
    putPlain("order", bytes);
    service_->setTwist([](const std::string& call) {
        TqFakeResourceService::Twist twist;
        twist.hold = call.rfind("8104 order 0+", 0) == 0;
        return twist;
    });
    // download() blocks until the transfer ends, and it cannot end while part 0 is held. It
    // therefore runs on a thread of its own, and this one watches and releases.
    auto ended = std::async(std::launch::async, [&] { return download("order"); });
    for (int i = 0; i < 500 && service_->callsOf("8104").size() < 2; ++i) {
        tqOnManagerQueue(*manager_, [] {});
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Part 1 answered, part 0 held: nothing is in the file yet.
    for (int i = 0; i < 20; ++i) {
        TqQueue::dispatchOnPtclRespQueue([] {});
        tqOnManagerQueue(*manager_, [] {});
    }
    // Still two calls although part 1 has its answer: a part that waits to be written keeps its
    // place among the two, so the third is not asked before part 0 is in.
    ASSERT_EQ(service_->callsOf("8104").size(), 2u);
    EXPECT_EQ(service_->heldCount(), 1u);
    const fs::path partial = folder("temp") / "order.lcl";
    // A missing file and an empty one both mean that part 1 was not written ahead of its turn. The
    // partial file's length is the point of resuming, so writing part 1 first would make it lie
    // about what is there.
    EXPECT_TRUE(!fs::exists(partial) || fs::file_size(partial) == 0);
    service_->releaseHeld();
    const auto end = ended.get();
    EXPECT_EQ(end.code, 0) << end.desc.value_or("");
    EXPECT_EQ(readFile(end.info.localPath.value_or("")), bytes);
    EXPECT_EQ(service_->callsOf("8104"),
              (std::vector<std::string>{"8104 order 0+1048576", "8104 order 1048576+1048576",
                                        "8104 order 2097152+402848"}));
    EXPECT_TRUE(std::is_sorted(end.progress.begin(), end.progress.end()));
}

}  // namespace
