/*
 * Feeds one byte string to the reply-batch splitter and then to a single raw message, aborting
 * when a size, cursor or overrun rule breaks. Each split reply is checked against the input size,
 * handed as a copy to the message handler or the machine-list parser if its command id is listed
 * for that, and then read field by field in an order taken from the input's own leading bytes.
 */
#include "fuzz/ReplyBatchEntry.h"

#include "Classes/machine/CMachineManager.h"
#include "Classes/net/CHttpManager.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CMessageReceive.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <cstdlib>
#include <string>

namespace {

// Unlike assert, this check stays in builds that define NDEBUG, and a fuzzer reports the abort as
// a crash.
void require(bool ok) {
    if (!ok) std::abort();
}

void checkCursor(const CMessage& m) {
    require(m.getPos() >= 0);
    require(m.getPos() <= m.getLength());
    require(m.getLength() <= CMessage::kCapacity);
    require(m.getRemaining() >= 0);
}

// Reads the message field by field in an order chosen by `plan`, as a
// handler that misjudged the payload would.
void readAll(CMessage& m, const uint8_t* plan, size_t planSize) {
    // A short plan repeats: with 3 bytes, step 4 uses plan[1]. An empty plan cycles through the
    // seven operations by step number.
    for (size_t i = 0; i < 64; ++i) {
        uint8_t op = planSize ? plan[i % planSize] : static_cast<uint8_t>(i);
        bool wasOverrun = m.isOverrun();
        short before = m.getPos();
        switch (op % 7) {
        case 0: m.getBool(); break;
        case 1: m.getChar(); break;
        case 2: m.getShort(); break;
        case 3: m.getInt(); break;
        case 4: m.getLong(); break;
        case 5: {
            std::string s = m.getString();
            require(s.size() <= static_cast<size_t>(CMessage::kCapacity));
            break;
        }
        case 6: {
            short n = m.getMessageSize();
            // Asking for the size must not move the cursor.
            require(m.getPos() == before);
            CMessage part;
            if (m.getMessage(&part, n)) {
                require(part.getLength() == n);
                part.unpack();
                checkCursor(part);
            }
            break;
        }
        }
        checkCursor(m);
        require(m.getPos() >= before || m.isOverrun());
        require(!wasOverrun || m.isOverrun());  // overrun sticks
        // A message that is used up but not yet overrun gets further reads, so reading past the
        // end is exercised too.
        if (m.getRemaining() == 0 && m.isOverrun()) break;
    }
}

// The login row saves the login type: keep such writes out of the home folder.
void sandbox() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::setLogEcho(false);
    char tmpl[] = "/tmp/tm-fuzz-XXXXXX";
    if (mkdtemp(tmpl)) {
        // Static because the exit handler captures nothing yet needs the name. It is built before
        // atexit registers the handler, so it is destroyed only after the handler has run.
        static std::string dir = tmpl;
        engine::FileUtils::getInstance().setWritablePath(dir);
        std::atexit([] {
            std::string cmd = "rm -rf '" + dir + "'";
            (void)std::system(cmd.c_str());
        });
    }
}

bool dataOnlyRow(short cmd) {
    switch (cmd) {
    case 101: case 104: case 201: case 202: case 203: case 204: case 205:
    case 400: case 411: case 1003: case 1004:
        return true;
    default:
        return false;
    }
}

// The machine list's own parser (its row also switches the game state).
void machineListAndSelection(const CMessage& reply) {
    CMachineManager* mm = CMachineManager::sharedMachineManager();
    // Parsing moves the cursor, so it works on a copy and leaves the reply unread for readAll.
    CMessage list = reply;
    mm->parseMachineList(&list);
    checkCursor(list);
    require(mm->getMachineList().size() <= 255);
    for (int i = -1; i < 10; ++i) {
        CMachine* m = mm->getMachineByIndex(i);
        // Index 5 is exempt from the bounds check. For -1 the cast gives a huge value, so only
        // null passes.
        require(m == nullptr || i == 5 || static_cast<size_t>(i) < mm->getMachineList().size());
        (void)mm->getCurrentMachine();
        for (int k = -1; k < 12; ++k) (void)mm->getJackpotByClassicAndIndex(i, k);
    }
}

} // namespace

int tmFuzzReplyBatch(const uint8_t* data, size_t size) {
    sandbox();
    auto replies = CHttpManager::splitBatch(data, size);
    // Two bytes count ahead of the replies: replies of 40 and 60 bytes need an input of at least
    // 102.
    size_t consumed = 2;
    for (auto& r : replies) {
        require(r->getSize() >= CMessage::kReplyHeaderSize);
        require(r->getLength() == r->getSize());
        require(r->getPos() == CMessage::kReplyHeaderSize);
        consumed += static_cast<size_t>(r->getSize());
        require(consumed <= size);
        // Rows that only touch data, fed whatever the bytes say.
        short cmd = r->getCmdId();
        if (dataOnlyRow(cmd)) {
            CMessage copy = *r;
            CMessageReceive::sharedMessageReceive()->handleRev(&copy);
            checkCursor(copy);
        }
        if (cmd == 102) machineListAndSelection(*r);
        readAll(*r, data, size > 16 ? 16 : size);
    }

    // The same bytes read as one raw record.
    CMessage raw;
    // setBytes must accept exactly the inputs that fit the capacity, an empty one included.
    bool fits = raw.setBytes(data, size);
    require(fits == (size <= static_cast<size_t>(CMessage::kCapacity)));
    // Five bytes give a plan of the last 4, a single byte is its own plan, and no bytes give an
    // empty plan.
    size_t skip = size > 1 ? 1 : 0;
    size_t planSize = size - skip > 8 ? 8 : size - skip;
    readAll(raw, data + skip, planSize);
    return 0;
}
