// Friends: the client sends its social friends; the answer lists those who
// play here, with their level and picture, then what follows a login.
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
  // The client asks for its friends right after each login: the answer also
  // brings the VIP table and dot and the running activities.
  std::vector<Bytes> out{buildFriends(friends)};
  for (Bytes& b : vip::loginReplies(t.store, t.playerId, t.now)) out.push_back(std::move(b));
  for (Bytes& b : activities::listReplies(t.game.config(), t.now)) out.push_back(std::move(b));
  return out;
}

}  // namespace friends
}  // namespace gameserver
