#pragma once

#include "Platform/Foundation/Subscription.h"
#include "Platform/Persistence/FetchDescriptor.h"
#include "Platform/Persistence/HeldValues.h"
#include "Platform/Persistence/Schema.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::sqlite {
class Connection;
}

namespace platform::persistence {

// The objects of one store as the main thread sees them: one live object per
// stored row, pending inserts and deletes, and changes to fetched objects,
// all written by save() in one transaction. Main-actor only.
//
// An equality fetch finds tracked objects through an index of their field
// values, so a batch of look-ups stays linear. An object that code outside
// the context still shares (a std::shared_ptr from insert or a fetch) is
// filed again before each such fetch, and compared with its row at each
// save, so changes made through it are found. A save compares no other
// object, so its cost follows what was handed out rather than what is
// stored. A change made through a bare pointer or reference once the last
// outside owner let go is missed: by equality fetches after the next one, by
// saves after the next save. An object handed out only to read, as const,
// is neither filed again nor compared for it: nothing changes it through
// such owners. Once a fetch has read every row of a type, fetches of it read
// the file again only after another connection wrote to it.
class ModelContext {
public:
    template <class T> using ReadList = std::shared_ptr<const std::vector<std::shared_ptr<const T>>>;

    // Hears, after each save that wrote something, the names of the types it changed.
    using SaveObserver = std::function<void(const std::set<std::string>& changedEntityNames)>;

    // A point in one context's history of the rows its saves wrote of one type.
    struct WriteMark {
        std::uint64_t context = 0;
        std::size_t entity = 0;
        std::uint64_t rowsWritten = 0;
        std::int64_t dataVersion = 0;
        std::uint64_t objectsUntracked = 0;
    };

    enum class Reads {
        onePerFetch,
        // Fetches share one read transaction, so the file's locks are taken
        // once rather than per fetch. It ends at the next save, which then
        // writes from the file as it is, or once the main actor has run the
        // work queued before it began. For a store in write-ahead-log mode,
        // where a reader keeps no writer waiting, that this context alone
        // writes: the transaction then reads what the file holds. Another
        // connection's commit shows from the main actor's next turn on.
        sharedPerTurn,
    };

    ModelContext(std::shared_ptr<const Schema> schema, std::shared_ptr<sqlite::Connection> connection,
                 Reads reads);
    ~ModelContext();
    ModelContext(const ModelContext&) = delete;
    ModelContext& operator=(const ModelContext&) = delete;

    // Stored by the next save. Inserting an object this context already
    // tracks does nothing; one tracked by another context is refused.
    template <class T> void insert(const std::shared_ptr<T>& object) {
        insertObject(schema_->entity(typeid(T)), object);
    }

    // Marks the object deleted at once; the next save removes its row.
    // Deleting twice, or deleting an object never inserted, is harmless.
    template <class T> void remove(const std::shared_ptr<T>& object) {
        removeObject(schema_->entity(typeid(T)), object.get());
    }

    // Throws PersistenceError(fetchFailed).
    template <class T> std::vector<std::shared_ptr<T>> fetch(const FetchDescriptor<T>& descriptor = {}) {
        return fetchMatching<T>(descriptor, true);
    }
    // The objects fetch() finds, the same ones, handed out to read: a run
    // that holds thousands of stored objects only to read them costs the
    // saves and equality fetches meanwhile nothing for them.
    template <class T>
    std::vector<std::shared_ptr<const T>> fetchToRead(const FetchDescriptor<T>& descriptor = {}) {
        return fetchMatching<const T>(descriptor, true);
    }

    // What fetchToRead() finds, as one list the context keeps and hands out
    // again, the same list, while no save, fetch or change since can have
    // altered what it holds; edited in place by saves that insert or delete
    // while nobody else holds it, made afresh otherwise. Only for a
    // descriptor of equalities alone; others are fetched each time. Its hold
    // on the objects counts as the context's own.
    template <class T> ReadList<T> borrowToRead(const FetchDescriptor<T>& descriptor = {}) {
        if (descriptor.hasPredicates() || descriptor.isSorted() || descriptor.fetchLimit())
            return std::make_shared<const std::vector<std::shared_ptr<const T>>>(fetchToRead(descriptor));
        const EntitySchema& entity = schema_->entity(typeid(T));
        const std::vector<FieldEquality> equalities = equalitiesOf(entity, descriptor);
        KeptReadList::Key key{descriptor.shape(), {}};
        for (const auto& equality : descriptor.equalities())
            key.values.push_back(equality.value);
        std::vector<Candidate> found;
        if (auto kept = keptReadList(entity, key, equalities, found))
            return std::static_pointer_cast<const std::vector<std::shared_ptr<const T>>>(kept);
        keepMatching(descriptor, found);
        sortByStoreOrder(found);
        auto list = std::make_shared<std::vector<std::shared_ptr<const T>>>();
        list->reserve(found.size());
        for (const Candidate& candidate : found)
            list->push_back(std::static_pointer_cast<const T>(*candidate.object));
        keepReadList(entity, found,
                     KeptReadList{std::move(key), list,
                                  [descriptor](const void* object) {
                                      return descriptor.matches(*static_cast<const T*>(object));
                                  },
                                  &editReadList<T>});
        return list;
    }

    // What an equality fetch of each value finds, in the values' order, with
    // the objects handed out before filed again once for all of them.
    template <class T, class V>
    std::vector<std::vector<std::shared_ptr<T>>> fetchEach(V T::*member, const std::vector<V>& values) {
        std::vector<std::vector<std::shared_ptr<T>>> found;
        found.reserve(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            found.push_back(fetchMatching<T>(FetchDescriptor<T>().whereEqual(member, values[i]), i == 0));
        return found;
    }

    // One transaction. An inserted object whose unique id is already stored
    // replaces that row (the later object wins; the earlier one reads as
    // deleted). On failure nothing is written, every pending change stays
    // pending, and PersistenceError(saveFailed) is thrown.
    void save();
    // save(), and in the same transaction each given object takes the value
    // in its field: as assigning it to each and saving would, but writing
    // only that column of the rows it changes (of a grouped field, only the
    // value's one row where the objects hold every row of a value), and
    // comparing no more objects than save(). The objects are this context's, as readEach() hands them
    // out, and no save came between; one being deleted is passed over. On
    // failure, as save(), the objects keeping the field they had.
    template <class T, class V>
    void saveSetting(V T::*field, const std::type_identity_t<V>& value,
                     const std::vector<const T*>& objects) {
        const EntitySchema& entity = schema_->entity(typeid(T));
        FieldSetting setting{attributeIndex(entity, field), AttributeCoding<V>::encode(value), {}, {}};
        setting.objects.reserve(objects.size());
        for (const T* object : objects)
            setting.objects.push_back(object->modelState.tracked_);
        // The field is assigned typed, each object once the context took it, keeping what it held.
        HeldValues<V> held(objects.size());
        const auto assign = [&] {
            for (std::size_t i = 0; i < objects.size(); ++i)
                if (setting.objects[i])
                    held.hold(std::exchange(const_cast<T*>(objects[i])->*field, value));
        };
        const auto restore = [&] {
            for (std::size_t i = objects.size(); i-- > 0;)
                if (setting.objects[i])
                    const_cast<T*>(objects[i])->*field = held.giveBack();
        };
        saveSettingField(entity, setting, assign, restore);
    }

    // Hands visit(i, object) the object an equality fetch of the i-th given
    // object's key would find first, or none: as a const T*, or to a visitor
    // that takes one, as a std::shared_ptr<const T>, to follow with a weak
    // pointer. It is not handed out, so no save compares it for this: it is
    // to read, or to give to saveSetting() before the next save.
    template <class T, class K, class Visit>
    void readEach(K T::*key, const std::vector<std::shared_ptr<T>>& keyHolders, Visit visit) {
        const EntitySchema& entity = schema_->entity(typeid(T));
        readFirstHolding(
            entity, attributeIndex(entity, key), keysOf(key, keyHolders),
            [&](std::size_t i, const std::shared_ptr<void>* object) {
                if constexpr (std::is_invocable_v<Visit&, std::size_t, const std::shared_ptr<const T>&>)
                    visit(i,
                          object ? std::static_pointer_cast<const T>(*object) : std::shared_ptr<const T>());
                else
                    visit(i, object ? static_cast<const T*>(object->get()) : nullptr);
            });
    }

    // Drops pending inserts and deletes and restores changed objects to their
    // stored fields.
    void rollback();
    bool hasChanges() const;
    // The same for the objects of T alone, comparing no object of another type.
    template <class T> bool hasChanges() const { return hasChangesOf(&schema_->entity(typeid(T))); }

    [[nodiscard]] Subscription observeSaves(SaveObserver observer);

    // Where the history of the rows of T written by this context's saves
    // stands now; the context keeps that history from the first mark of T on,
    // as far back as it has room for.
    template <class T> WriteMark writeMark() { return markWrites(schema_->entity(typeid(T))); }
    // Each row of T a save wrote since the mark, as it was before (none for
    // an insert) and after (none for a deletion), in the order written.
    // Nothing when that cannot be told: the mark is another context's or
    // type's, another connection wrote to the file since, the history no
    // longer reaches back so far, or a saveSetting() since moved a field of
    // rows from one value to another. Changes not saved yet are not among them.
    template <class T> std::optional<std::vector<T>> rowsWrittenSince(const WriteMark& mark) {
        return rowsOf<T>(rowValuesWrittenSince(schema_->entity(typeid(T)), mark, std::nullopt));
    }
    // The same, less the rows a saveSetting() of the field moved from one
    // value to another, for a reader to whom only whether the field holds a
    // value matters: a row it gave a value, or took one from, still shows.
    template <class T, class V>
    std::optional<std::vector<T>> rowsWrittenSince(const WriteMark& mark, V T::*movesLeftOut) {
        const EntitySchema& entity = schema_->entity(typeid(T));
        return rowsOf<T>(rowValuesWrittenSince(entity, mark, attributeIndex(entity, movesLeftOut)));
    }

    // The objects of T the context stopped tracking since the mark, by
    // address, sorted: deleted, replaced by a later insert of their unique
    // id, or dropped unsaved. Nothing when that cannot be told: the mark is
    // another context's or type's, or the history no longer reaches back so
    // far. An object of T the context tracked at the mark, or took to track
    // since, and not among them, it still tracks: alive at its address and
    // deleted at most pending the next save.
    template <class T>
    std::optional<std::vector<const void*>> objectsUntrackedSince(const WriteMark& mark) const {
        return objectsUntrackedSince(schema_->entity(typeid(T)), mark);
    }

    // The stored name of a model type, as save observers hear it.
    template <class T> const std::string& entityName() const { return schema_->entity(typeid(T)).name; }

private:
    using RowValues = std::optional<std::vector<const std::vector<AttributeValue>*>>;

    template <class T> std::optional<std::vector<T>> rowsOf(const RowValues& rows) {
        const EntitySchema& entity = schema_->entity(typeid(T));
        if (!rows)
            return std::nullopt;
        std::vector<T> states(rows->size());
        for (std::size_t i = 0; i < rows->size(); ++i)
            entity.write(&states[i], *(*rows)[i]);
        return states;
    }

    struct FieldEquality {
        std::size_t attribute;
        const AttributeValue* value;
    };
    struct FieldSetting {
        std::size_t field;
        AttributeValue value;
        // The tracked object of each one given, as its state names it; once
        // the context took them, none for one passed over: being deleted, or
        // given before.
        std::vector<TrackedObject*> objects;
        // Those the save does not compare, which hold their rows but for the value.
        std::vector<TrackedObject*> columnWrites;
    };
    // One object a fetch may hand out: the context's own owner of it, which
    // stays put until the fetch returns, and its store-order key.
    struct Candidate {
        std::uint64_t order;
        const std::shared_ptr<void>* object;
        TrackedObject* tracked;
    };
    class Store;

    // A list borrowToRead() keeps: its objects in store order, and how to
    // tell and edit what it holds without knowing their type.
    struct KeptReadList {
        struct Key {
            std::string shape;
            std::vector<AttributeValue> values;
            bool operator==(const Key&) const = default;
        };
        // Where a save's edit puts an object it adds: before the object at that place.
        struct Added {
            std::size_t before;
            std::uint64_t order;
            std::shared_ptr<void> object;
        };
        struct Edit {
            std::vector<std::size_t> removedAt; // ascending
            std::vector<Added> added;           // by place, then store order
        };
        Key key;
        std::shared_ptr<void> list; // a std::vector<std::shared_ptr<const T>>
        std::function<bool(const void*)> matches;
        void (*edit)(void* list, const Edit& edit);
    };

    // The edited list: the added objects at their places, less those removed.
    // In place, moving only what follows the first place edited: a save mostly
    // adds at the end and removes a few.
    template <class E, class Make>
    static void applyEdit(std::vector<E>& elements, const KeptReadList::Edit& edit, Make make) {
        const auto& removedAt = edit.removedAt;
        std::size_t size = removedAt.empty() ? elements.size() : removedAt.front();
        for (std::size_t at = size, removed = 0; at < elements.size(); ++at) {
            if (removed < removedAt.size() && removedAt[removed] == at)
                ++removed;
            else
                elements[size++] = std::move(elements[at]);
        }
        elements.resize(size);
        elements.resize(size + edit.added.size());
        std::size_t read = size;
        std::size_t write = elements.size();
        for (auto added = edit.added.rbegin(); added != edit.added.rend(); ++added) {
            const auto removedBefore = std::lower_bound(removedAt.begin(), removedAt.end(), added->before);
            const std::size_t place =
                added->before - static_cast<std::size_t>(removedBefore - removedAt.begin());
            while (read > place)
                elements[--write] = std::move(elements[--read]);
            elements[--write] = make(*added);
        }
    }

    template <class T> static void editReadList(void* list, const KeptReadList::Edit& edit) {
        applyEdit(
            *static_cast<std::vector<std::shared_ptr<const T>>*>(list), edit,
            [](const KeptReadList::Added& added) { return std::static_pointer_cast<const T>(added.object); });
    }

    template <class T>
    std::vector<FieldEquality> equalitiesOf(const EntitySchema& entity,
                                            const FetchDescriptor<T>& descriptor) {
        std::vector<FieldEquality> equalities;
        for (const auto& equality : descriptor.equalities())
            equalities.push_back(FieldEquality{attributeIndex(entity, equality.member), &equality.value});
        return equalities;
    }

    template <class T>
    static void keepMatching(const FetchDescriptor<T>& descriptor, std::vector<Candidate>& found) {
        if (!descriptor.equalities().empty() || descriptor.hasPredicates())
            std::erase_if(found, [&](const Candidate& candidate) {
                return !descriptor.matches(*static_cast<const T*>(candidate.object->get()));
            });
    }
    static void sortByStoreOrder(std::vector<Candidate>& found) {
        std::sort(found.begin(), found.end(),
                  [](const Candidate& a, const Candidate& b) { return a.order < b.order; });
    }

    // Handed is T, or const T for objects handed out to read.
    template <class Handed, class T>
    std::vector<std::shared_ptr<Handed>> fetchMatching(const FetchDescriptor<T>& descriptor, bool settle) {
        const EntitySchema& entity = schema_->entity(typeid(T));
        // The owners the context keeps, by address: sorting those spares counting references.
        std::vector<Candidate> found = candidates(entity, equalitiesOf(entity, descriptor), settle);
        keepMatching(descriptor, found);
        if constexpr (!std::is_const_v<Handed>)
            handOut(entity, found);
        sortByStoreOrder(found);
        std::vector<std::shared_ptr<Handed>> result;
        result.reserve(found.size());
        for (const Candidate& candidate : found)
            result.push_back(std::static_pointer_cast<Handed>(*candidate.object));
        if (descriptor.isSorted())
            std::stable_sort(result.begin(), result.end(),
                             [&](const auto& a, const auto& b) { return descriptor.compare(*a, *b) < 0; });
        if (descriptor.fetchLimit() && result.size() > *descriptor.fetchLimit())
            result.resize(*descriptor.fetchLimit());
        return result;
    }

    template <class T, class K>
    static std::vector<AttributeView> keysOf(K T::*key, const std::vector<std::shared_ptr<T>>& keyHolders) {
        std::vector<AttributeView> keys;
        keys.reserve(keyHolders.size());
        for (const auto& holder : keyHolders)
            keys.push_back(AttributeCoding<K>::view((*holder).*key));
        return keys;
    }

    static std::size_t attributeIndex(const EntitySchema& entity, const std::any& member);
    void insertObject(const EntitySchema& entity, std::shared_ptr<void> object);
    void removeObject(const EntitySchema& entity, void* object);
    // Every live object of the entity that may match, in no order: stored rows
    // the query finds (registered on the way) and the tracked objects whose
    // field holds the first equality's value, found through an index of them
    // by that field, once objects handed out are filed again unless the caller
    // just had them so.
    std::vector<Candidate> candidates(const EntitySchema& entity,
                                      const std::vector<FieldEquality>& equalities, bool settle);
    // The rows the query finds registered, once objects handed out are filed again as candidates() does.
    void registerCandidates(const EntitySchema& entity, const std::vector<FieldEquality>& equalities,
                            bool settle);
    // The list kept for the key, when it still holds what a fetch would find;
    // otherwise null, with the candidates such a fetch starts from.
    std::shared_ptr<void> keptReadList(const EntitySchema& entity, const KeptReadList::Key& key,
                                       const std::vector<FieldEquality>& equalities,
                                       std::vector<Candidate>& found);
    // Kept in place of the entity's former list, when no insert or delete of it is pending.
    void keepReadList(const EntitySchema& entity, const std::vector<Candidate>& members, KeptReadList kept);
    // The candidates taken now count as handed out: a save compares them and
    // an equality fetch files them again until nobody else holds them.
    void handOut(const EntitySchema& entity, const std::vector<Candidate>& taken);

    // Takes the setting's objects, then has assign() give each taken one the
    // value, and restore() take it back should the save fail.
    void saveSettingField(const EntitySchema& entity, FieldSetting& setting,
                          const std::function<void()>& assign, const std::function<void()>& restore);
    void readFirstHolding(const EntitySchema& entity, std::size_t key, const std::vector<AttributeView>& keys,
                          const std::function<void(std::size_t, const std::shared_ptr<void>*)>& visit);

    // Of the entity's objects, or of all when it is null.
    bool hasChangesOf(const EntitySchema* entity) const;
    WriteMark markWrites(const EntitySchema& entity);
    RowValues rowValuesWrittenSince(const EntitySchema& entity, const WriteMark& mark,
                                    std::optional<std::size_t> movesLeftOut);
    std::optional<std::vector<const void*>> objectsUntrackedSince(const EntitySchema& entity,
                                                                  const WriteMark& mark) const;

    std::shared_ptr<const Schema> schema_;
    std::unique_ptr<Store> store_;
};

} // namespace platform::persistence
