// What libcurl held of a request is cleared before its memory goes back: a credential sent
// in a header and echoed in the answer sits in libcurl's own buffers while the transfer runs,
// and none of them still holds it once released.

#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/http/WipingAllocator.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/EchoDouble.h"
#include "support/doubles/RunOnThread.h"

#include <QTest>

#include <atomic>
#include <cstring>

using namespace Harbek::WebSubmit;

namespace {

bool holds(const unsigned char *block, std::size_t size, const QByteArray &secret)
{
    return size >= std::size_t(secret.size())
        && memmem(block, size, secret.constData(), std::size_t(secret.size())) != nullptr;
}

} // namespace

class CredentialWipeTest final : public QObject
{
    Q_OBJECT

private slots:
    void requestBuffersAreClearedWhenReleased()
    {
        TempDataFolder folder(false);
        Doubles::EchoDouble echo;
        const QByteArray secret = QByteArrayLiteral("tok-9f3a7c1e5b2d8046-wipe-me");
        std::atomic_int heldBefore = 0;
        std::atomic_int heldAfter = 0;
        WipingAllocator::setReleaseObserver(
            [&](const unsigned char *block, std::size_t size, WipingAllocator::Phase phase) {
                if (holds(block, size, secret))
                    ++(phase == WipingAllocator::Phase::BeforeWipe ? heldBefore : heldAfter);
            });
        QByteArray answered;
        {
            // The worker's HTTP handles, and with them libcurl's buffers, end with its thread.
            Doubles::WorkerRun worker([&] {
                HttpRequest request; // a login: the secret in a header and in the form
                request.method = QByteArrayLiteral("POST");
                request.url = QUrl(echo.baseUrl() + QStringLiteral("/login"));
                request.headers.append({ QByteArrayLiteral("Authorization"), "Bearer " + secret });
                request.contentType = QByteArrayLiteral("application/x-www-form-urlencoded");
                request.body = "password=" + secret;
                answered = HttpClient::send(request).body;
            });
            worker.result();
        }
        WipingAllocator::setReleaseObserver({});
        QVERIFY(answered.contains(secret)); // the echo: libcurl read it back too
        QVERIFY(heldBefore > 0); // libcurl's buffers are ours to clear
        QCOMPARE(heldAfter.load(), 0);
    }

    // The allocator's own arithmetic: sizes survive a resize, zeroed blocks are zero, and an
    // impossible size is refused instead of wrapping.
    void blocksKeepTheirContents()
    {
        auto *block = static_cast<char *>(WipingAllocator::allocate(6));
        QVERIFY(block);
        std::memcpy(block, "abcdef", 6);
        block = static_cast<char *>(WipingAllocator::resize(block, 4096));
        QVERIFY(block);
        QCOMPARE(QByteArray(block, 6), QByteArrayLiteral("abcdef"));
        WipingAllocator::release(block);
        auto *zeroed = static_cast<unsigned char *>(WipingAllocator::allocateZeroed(16, 8));
        QVERIFY(zeroed);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(zeroed), 128), QByteArray(128, '\0'));
        WipingAllocator::release(zeroed);
        char *copy = WipingAllocator::duplicate("令牌");
        QCOMPARE(QByteArray(copy), QByteArrayLiteral("令牌"));
        WipingAllocator::release(copy);
        QVERIFY(!WipingAllocator::allocateZeroed(std::size_t(-1) / 2, 4));
        QVERIFY(!WipingAllocator::allocate(std::size_t(-1)));
    }
};

POSTLOOM_TEST(CredentialWipeTest)
#include "CredentialWipeTest.moc"
