#pragma once

namespace tandri {

// Puts the key in the set or takes it out.
template <class Set, class Key> void setMember(Set& set, const Key& key, bool member) {
    if (member)
        set.insert(key);
    else
        set.erase(key);
}

} // namespace tandri
