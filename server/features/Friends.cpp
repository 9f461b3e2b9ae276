// Friends: the client sends its social friends; the answer lists those who
// play here, with their level and picture.
#include "server/features/Features.h"

namespace gameserver {
namespace friends {

std::vector<Bytes> list(Turn& t) {
  Reader& r = t.in;
  int32_t n = r.getInt();
  if (n < 0 || static_cast<size_t>(n) > t.req.payload.size() / 4) throw Refuse{cmd::Refusal, "bad request: friend count"};
  std::vector<GameFriend> friends;
  for (int32_t i = 0; i < n; ++i) {
    std::string id = r.getString(kMaxSocialField);
    r.getString(kMaxSocialField);
    if (!r.ok()) break;
    auto pid = t.store.findIdentity(IdentityKind::Social, id);
    if (!pid || *pid == t.playerId) continue;
    auto p = t.store.loadPlayer(*pid);
    if (!p) continue;
    friends.push_back({static_cast<int16_t>(p->level), p->picture, p->name, id});
  }
  if (!r.ok()) throw Refuse{cmd::Refusal, "bad request: friend list does not fit the body"};
  return {buildFriends(friends)};
}

}  // namespace friends
}  // namespace gameserver
