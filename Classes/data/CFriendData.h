#pragma once
// One person of the social data: the signed-in player's own user data
// (id = social id or account id) and the entries of friend lists.
#include <string>

struct CFriendData {
    std::string id;
    std::string name;
    std::string pictureUrl;
    std::string email;
};
