// A progressive jackpot between two players against the real server: a
// second player (a plain protocol client) spins the first classic machine
// (at the top bet for the lobby's label, at the lowest for the meter) while
// the player on the client watches. The client's lobby
// label follows the pool up and down, the winner's notice (1006) shows over
// the lobby and over the machine, and the meter on the machine climbs with
// the pool and drops when it is won. The ledger explains both balances and
// the pools.
#include "Classes/slots/classic/CWinJackpotWinner.h"
#include "engine/ui/Text.h"
#include "server/Store.h"
#include "server/Wire.h"
#include "server/slot/Jackpot.h"
#include "server/slot/SpinReplies.h"
#include "tests/e2e/ClassicE2E.h"

#include <curl/curl.h>

#include <string>

namespace {

using gameserver::Bytes;

// The other player: one curl handle, so the session cookie follows.
class RawPlayer {
public:
    explicit RawPlayer(const std::string& address) : m_url("http://" + address + "/game") {
        m_curl = curl_easy_init();
        curl_easy_setopt(m_curl, CURLOPT_COOKIEFILE, "");
    }
    ~RawPlayer() { curl_easy_cleanup(m_curl); }
    RawPlayer(const RawPlayer&) = delete;
    RawPlayer& operator=(const RawPlayer&) = delete;

    std::vector<Bytes> post(int16_t command, const Bytes& payload) {
        const Bytes req = gameserver::encodeRequest(m_id, command, payload);
        std::string body;
        curl_easy_setopt(m_curl, CURLOPT_URL, m_url.c_str());
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(req.data()));
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(req.size()));
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* out) {
            static_cast<std::string*>(out)->append(p, s * n);
            return s * n;
        });
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &body);
        std::vector<Bytes> out;
        if (curl_easy_perform(m_curl) == CURLE_OK) gameserver::splitBatch(body, out);
        return out;
    }
    static const Bytes* find(const std::vector<Bytes>& rs, int16_t command) {
        for (const Bytes& r : rs)
            if (gameserver::replyCommand(r) == command) return &r;
        return nullptr;
    }
    static gameserver::Reader payload(const Bytes& r) { return gameserver::Reader(r.data() + 4, r.size() - 4); }

    bool login(const std::string& account) {
        gameserver::PayloadWriter w;
        w.putChar(0).putString(account);
        w.putChar(2).putString("1.6.0").putString("e2e|desktop").putString("{}");
        const auto rs = post(101, w.bytes());
        const Bytes* r = find(rs, 101);
        if (!r) return false;
        m_id = payload(*r).getInt();
        return m_id > 0;
    }
    // A plain spin of the open machine: what it won of the jackpot.
    int32_t spin(int32_t bet) {
        gameserver::PayloadWriter w;
        w.putInt(bet).putChar(0);
        const auto rs = post(1002, w.bytes());
        const Bytes* r = find(rs, 1002);
        if (!r) return -1;
        gameserver::slot::ReadSpin read;
        if (!gameserver::slot::readClassicSpin(0, *r, read)) return -1;
        return read.jackpot;
    }
    int32_t id() const { return m_id; }

private:
    CURL* m_curl = nullptr;
    std::string m_url;
    int32_t m_id = 0;
};

class JackpotE2E : public e2e::ClassicE2E {
protected:
    static int lobbyLabel() {
        const auto& labels = CWinGameMain::sharedWinGameMain()->getClassicJackpots();
        return labels.empty() ? -1 : std::atoi(labels[0]->getString().c_str());
    }
    static bool noticeShown() {
        CWinJackpotWinner* n = CWinJackpotWinner::getSharedPtr();
        return n->getParent() && n->getParent() == CWinDesktop::sharedWinDesktop()->getMenuLayer();
    }
};

TEST_F(JackpotE2E, ASecondPlayersJackpotMovesTheMeterTheLobbyAndShowsItsNotice) {
    const std::string content = dir + "/content";
    ASSERT_EQ(std::system(("'" + std::string(TM_SOURCE_DIR) + "/tools/build-packages' '" + content +
                           "/res' classic_first >/dev/null")
                              .c_str()),
              0);
    startServer({"--dev", "--content", content, "--start-level", "25"});
    startClient();
    tapGuest();
    ASSERT_TRUE(waitFor([] { return inPlay(); }));
    driver->stepFrames(30);
    ASSERT_TRUE(clearPanels());

    RawPlayer other(server.address());
    ASSERT_TRUE(other.login("jackpot-winner-e2e"));
    {
        gameserver::PayloadWriter grant;
        grant.putInt(100000000).putInt(0).putInt(0);
        ASSERT_NE(RawPlayer::find(other.post(9001, grant.bytes()), 201), nullptr);
        gameserver::PayloadWriter open;
        open.putChar(0);
        ASSERT_NE(RawPlayer::find(other.post(1001, open.bytes()), 1001), nullptr);
    }
    // Both players are at level 25: the same ladder, whose top is the lobby's level.
    const std::vector<int> ladder = CPlayer::sharedPlayer()->getClassicTotalBet();
    ASSERT_FALSE(ladder.empty());
    const int top = ladder.back();
    const int seed = static_cast<int>(gameserver::slot::jackpotSeed(top));
    const int share = static_cast<int>(gameserver::slot::jackpotShare(top));
    gameserver::PayloadWriter losing;  // forced losing stops keep the other player's spins plain
    losing.putBool(true);
    for (uint8_t v : losingStops()) losing.putChar(v);
    losing.putBool(false).putBool(false).putBool(false);

    // The lobby's label follows the pool up.
    ASSERT_TRUE(waitFor([] { return lobbyLabel() > 0; })) << "no 1003 reached the lobby";
    const int before = lobbyLabel();
    ASSERT_NE(RawPlayer::find(other.post(200, losing.bytes()), 200), nullptr);
    ASSERT_EQ(other.spin(top), 0);
    EXPECT_TRUE(waitFor([&] { return lobbyLabel() == before + share; }, 20))
        << "label " << lobbyLabel() << ", pool " << before + share;

    // The jackpot: the notice over the lobby, the label back at the seed.
    gameserver::PayloadWriter jackpot;
    jackpot.putBool(false).putBool(false).putBool(true).putBool(false);
    ASSERT_NE(RawPlayer::find(other.post(200, jackpot.bytes()), 200), nullptr);
    const int32_t won = other.spin(top);
    EXPECT_EQ(won, before + 2 * share);
    ASSERT_TRUE(waitFor([] { return noticeShown(); }, 20)) << "no 1006 notice over the lobby";
    EXPECT_EQ(CWinJackpotWinner::getSharedPtr()->getAmount(), won);
    EXPECT_EQ(CWinJackpotWinner::getSharedPtr()->getMachinePicture(), 0);
    EXPECT_TRUE(waitFor([&] { return lobbyLabel() == seed; }, 20)) << "label " << lobbyLabel();

    // On the machine (at its lowest bet, whose share the meter climbs in a
    // few frames) the meter shows the pool, climbs with it and drops when
    // it is won; the notice shows over the machine too.
    enterByCard(0);
    CWinBaseSlot* s = screen(0);
    const int low = ladder.front();
    ASSERT_EQ(s->getMenuBottom()->getTotalBet(), low);
    const int lowSeed = static_cast<int>(gameserver::slot::jackpotSeed(low));
    const int lowShare = static_cast<int>(gameserver::slot::jackpotShare(low));
    CWinJackpot* meter = dynamic_cast<CWinClassicSlot*>(s)->getJackpot().getMeter();
    ASSERT_NE(meter, nullptr);
    ASSERT_TRUE(waitFor([&] { return meter->getShown() == lowSeed; }, 20)) << "meter " << meter->getShown();
    ASSERT_NE(RawPlayer::find(other.post(200, losing.bytes()), 200), nullptr);
    ASSERT_EQ(other.spin(low), 0);
    EXPECT_TRUE(waitFor([&] { return meter->getShown() == lowSeed + lowShare; }, 20)) << "meter " << meter->getShown();
    CWinJackpotWinner::getSharedPtr()->removeFromParent();
    ASSERT_NE(RawPlayer::find(other.post(200, jackpot.bytes()), 200), nullptr);
    EXPECT_EQ(other.spin(low), lowSeed + 2 * lowShare);
    EXPECT_TRUE(waitFor([&] { return meter->getShown() == lowSeed; }, 20)) << "meter " << meter->getShown();
    EXPECT_TRUE(waitFor([] { return noticeShown(); }, 20)) << "no 1006 notice over the machine";
    EXPECT_EQ(s->getParent(), CWinDesktop::sharedWinDesktop()->getGameLayer());

    // Balances and pools as the ledger tells them.
    driver->stepFrames(30);
    auto database = gameserver::Database::open("sqlite:" + dir + "/x.db", 1);
    auto c = database->acquire();
    gameserver::Store store(*c);
    gameserver::inTransaction(*c, [&] {  // one snapshot of balances, pools and ledgers
        for (int64_t player : {static_cast<int64_t>(CPlayer::sharedPlayer()->getId()), static_cast<int64_t>(other.id())})
            EXPECT_EQ(store.ledgerSum(player, gameserver::Currency::Coins), store.loadPlayer(player)->coins) << player;
        EXPECT_EQ(store.loadPlayer(CPlayer::sharedPlayer()->getId())->coins, CPlayer::sharedPlayer()->getGold());
        gameserver::slot::JackpotStore pools(*c);
        EXPECT_EQ(pools.poolSum(), pools.ledgerSum());
    });
}

}  // namespace
