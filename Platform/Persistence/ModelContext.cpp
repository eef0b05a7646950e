#include "Platform/Persistence/ModelContext.h"

#include "Platform/Foundation/MainActor.h"
#include "Platform/Persistence/AttributeBinding.h"
#include "Platform/Persistence/PersistenceError.h"
#include "Platform/Persistence/StoreSql.h"
#include "Platform/Persistence/ValueGroups.h"
#include "Platform/Sqlite/Connection.h"
#include "Platform/Sqlite/SqliteError.h"
#include "Platform/Sqlite/StatementUse.h"
#include "Platform/Sqlite/Transaction.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace platform::persistence {

// One object a context tracks: a stored row's live object or a pending insert.
struct TrackedObject {
    ModelContext* owner = nullptr;
    std::size_t entityIndex = 0;
    std::shared_ptr<void> object;
    std::int64_t rowID = 0; // 0 until saved
    std::uint64_t insertionSequence = 0;
    // Beside the object and its store order: a fetch's walk over every object reads these alone.
    bool pendingDelete = false;
    std::vector<AttributeValue> stored; // the row as of the last fetch or save
    std::size_t liveSlot = 0;
    std::optional<std::size_t> unsettledSlot; // its place among the unsettled objects, while it is one
    std::optional<std::size_t> unsavedSlot;   // its place among the objects a save compares, while it is one
    // The hash it is filed under in each field index of its entity, same order.
    std::vector<std::uint64_t> indexHashes;
    // The group its row points at for each grouped attribute of its entity, none for no value.
    RowGroups groups;
    std::uint64_t settingMark = 0;    // the last setting that named it
    std::uint64_t readListSerial = 0; // the kept read list it is in, while that list is kept

    // Stored rows in rowid order (the order they were first saved), then pending inserts.
    std::uint64_t storeOrder() const {
        return rowID > 0 ? static_cast<std::uint64_t>(rowID) : (std::uint64_t{1} << 62) + insertionSequence;
    }
};

namespace {

using sqlite::StatementUse;

// Equal field values have equal hashes: the variant's case mixed with its
// value's, with -0 hashed as 0 since the two compare equal.
std::uint64_t indexHash(const AttributeView& value) {
    std::uint64_t hash = 0;
    if (const auto* text = std::get_if<std::string_view>(&value)) {
        hash = std::hash<std::string_view>()(*text);
    } else if (const auto* date = std::get_if<Date>(&value)) {
        const double seconds = date->secondsSinceReferenceDate == 0 ? 0.0 : date->secondsSinceReferenceDate;
        std::memcpy(&hash, &seconds, sizeof seconds);
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        hash = *flag;
    }
    return (hash ^ value.index()) * 0x9e3779b97f4a7c15;
}

// The tracked objects of one entity by the hash of the value of one field,
// made on the first equality fetch of that field. Values of one hash share a
// list, so a fetch checks each object it finds there.
struct FieldIndex {
    std::size_t attribute;
    // Mostly one object per hash, in no order: fetches sort what they find.
    std::unordered_map<std::uint64_t, std::vector<TrackedObject*>> objects;
};

// The latest entries of a history kept from the first mark on, as far back
// as it has room for: its oldest entries go once it holds as many.
template <class Entry> struct BoundedHistory {
    static constexpr std::size_t room = 4096;
    bool kept = false;
    std::uint64_t dropped = 0; // entries written before the first still held
    std::deque<Entry> entries;

    std::uint64_t written() const { return dropped + entries.size(); }
    // Whether it holds every entry written since the count.
    bool reaches(std::uint64_t count) const { return kept && count >= dropped && count <= written(); }
    auto since(std::uint64_t count) const {
        return entries.begin() + static_cast<std::ptrdiff_t>(count - dropped);
    }
    void push(Entry entry) {
        if (!kept)
            return;
        if (entries.size() == room) {
            entries.pop_front();
            ++dropped;
        }
        entries.push_back(std::move(entry));
    }
};

// What the saves of one entity wrote, row state by row state, and the
// objects of it the context stopped tracking. Where a setting moved a field
// of rows from one value to another, one entry says so instead of their
// states: a setting may write every row each time, and only readers to whom
// the value is immaterial pass over it.
struct WriteHistory {
    struct Entry {
        std::vector<AttributeValue> state;
        std::optional<std::size_t> movedField; // then no state
    };
    BoundedHistory<Entry> rows;
    // By address: deleted, replaced by a later insert of their unique id, or
    // dropped unsaved. Any other object taking up one's address later is
    // thus told from it.
    BoundedHistory<const void*> untracked;

    void keep() { rows.kept = untracked.kept = true; }
    void add(const std::vector<AttributeValue>& state) { rows.push(Entry{state, std::nullopt}); }
    void addMoves(std::size_t field) { rows.push(Entry{{}, field}); }
};

struct EntityObjects {
    std::vector<TrackedObject*> live; // every tracked object of the entity
    std::unordered_map<std::int64_t, TrackedObject*> byRowID;
    std::vector<FieldIndex> indexes;
    // Objects that code outside the context may have changed since they were
    // last filed: inserted or handed out by a fetch, and not yet seen
    // unshared. Only these are filed again before an equality fetch.
    std::vector<TrackedObject*> unsettled;
    // The file's data version when a fetch last tracked every row of the
    // entity. While no other connection has written since, every row has its
    // live object here (this context's saves keep it so) and a fetch need not
    // read the file.
    std::optional<std::int64_t> everyRowTrackedAt;
    std::string insertSql, replaceSql, deleteSql;
    // By the attributes an update writes: only changed ones, so indexes of
    // unchanged fields are left alone.
    std::map<std::vector<std::size_t>, std::string> updateSql;
    std::map<std::size_t, std::string> rangeUpdateSql; // by the attribute it sets
    std::vector<ValueGroups> groups;                   // one per grouped attribute, in order
    // The file's data version when a fetch last tracked every row and found
    // each tracked row pointing at the groups it knew: while no other
    // connection has written since, a group's tracked members are all its rows.
    std::optional<std::int64_t> groupsExactAt;
    // By the attributes an equality fetch names, in its order.
    std::map<std::vector<std::size_t>, std::string> selectSql;
    WriteHistory history;
};

std::atomic<std::uint64_t> nextContextSerial{1};

} // namespace

class ModelContext::Store {
public:
    Store(ModelContext& context, const Schema& schema, std::shared_ptr<sqlite::Connection> connection,
          Reads reads)
        : context_(context), schema_(schema), connection_(std::move(connection)), reads_(reads) {
        for (const auto& entity : schema.entities()) {
            EntityObjects objects;
            objects.insertSql = StoreSql::insertRow(entity);
            objects.replaceSql = StoreSql::replaceRow(entity);
            objects.deleteSql = StoreSql::deleteRow(entity);
            for (std::size_t i = 0; i < entity.attributes.size(); ++i)
                if (entity.attributes[i].isGrouped)
                    objects.groups.emplace_back(entity, i);
            entities_.push_back(std::move(objects));
        }
        readLists_.resize(entities_.size());
    }

    ~Store() {
        for (auto& tracked : tracked_)
            if (tracked.object)
                stateOf(tracked).tracked_ = nullptr;
    }

    std::size_t indexOf(const EntitySchema& entity) const {
        return static_cast<std::size_t>(&entity - schema_.entities().data());
    }
    const EntitySchema& entityOf(const TrackedObject& tracked) const {
        return schema_.entities()[tracked.entityIndex];
    }
    ModelState& stateOf(const TrackedObject& tracked) const {
        return entityOf(tracked).stateOf(tracked.object.get());
    }

    TrackedObject& track(std::size_t entityIndex, std::shared_ptr<void> object, std::int64_t rowID) {
        TrackedObject* slot = nullptr;
        if (freeSlots_.empty()) {
            slot = &tracked_.emplace_back();
        } else {
            slot = freeSlots_.back();
            freeSlots_.pop_back();
        }
        TrackedObject& tracked = *slot;
        tracked.owner = &context_;
        tracked.entityIndex = entityIndex;
        tracked.object = std::move(object);
        tracked.rowID = rowID;
        tracked.insertionSequence = nextInsertionSequence_++;
        auto& objects = entities_[entityIndex];
        if (rowID > 0)
            dropReadList(entityIndex); // a row another connection wrote
        tracked.liveSlot = objects.live.size();
        objects.live.push_back(&tracked);
        if (rowID > 0)
            objects.byRowID[rowID] = &tracked;
        for (auto& index : objects.indexes)
            file(index, tracked);
        tracked.groups.assign(objects.groups.size());
        stateOf(tracked).tracked_ = &tracked;
        return tracked;
    }

    void untrack(TrackedObject& tracked) {
        auto& objects = entities_[tracked.entityIndex];
        TrackedObject* last = objects.live.back();
        objects.live[tracked.liveSlot] = last;
        last->liveSlot = tracked.liveSlot;
        objects.live.pop_back();
        if (tracked.rowID > 0) {
            auto found = objects.byRowID.find(tracked.rowID);
            if (found != objects.byRowID.end() && found->second == &tracked)
                objects.byRowID.erase(found);
        }
        for (std::size_t i = 0; i < objects.indexes.size(); ++i)
            unfile(objects.indexes[i], tracked, tracked.indexHashes[i]);
        if (tracked.unsettledSlot)
            settled(objects, tracked);
        if (tracked.unsavedSlot)
            compared(tracked);
        for (std::size_t k = 0; k < objects.groups.size(); ++k)
            objects.groups[k].leave(tracked.groups[k]);
        if (inReadList(tracked))
            leaveReadList(tracked);
        objects.history.untracked.push(tracked.object.get());
        stateOf(tracked).tracked_ = nullptr;
        tracked = TrackedObject{};
        freeSlots_.push_back(&tracked);
    }

    void insert(const EntitySchema& entity, std::shared_ptr<void> object) {
        ModelState& state = entity.stateOf(object.get());
        if (state.tracked_) {
            if (state.tracked_->owner != &context_)
                throw PersistenceError(PersistenceErrorCode::foreignObject,
                                       "Insert of a " + entity.name + ".");
            return;
        }
        // The one way a detached object stops being detached.
        if (state.insertCount_)
            state.insertCount_->fetch_add(1);
        state.deleted_ = false;
        TrackedObject& tracked = track(indexOf(entity), std::move(object), 0);
        unsettle(entities_[tracked.entityIndex], tracked);
        pendingInserts_.push_back(&tracked);
    }

    void remove(const EntitySchema& entity, void* object) {
        ModelState& state = entity.stateOf(object);
        TrackedObject* tracked = state.tracked_;
        if (!tracked)
            return;
        if (tracked->owner != &context_)
            throw PersistenceError(PersistenceErrorCode::foreignObject, "Delete of a " + entity.name + ".");
        state.deleted_ = true;
        if (tracked->rowID == 0) {
            std::erase(pendingInserts_, tracked);
            untrack(*tracked);
        } else if (!tracked->pendingDelete) {
            tracked->pendingDelete = true;
            pendingDeletes_.push_back(tracked);
        }
    }

    void registerRows(const EntitySchema& entity, const std::vector<FieldEquality>& equalities) {
        const std::size_t entityIndex = indexOf(entity);
        auto& objects = entities_[entityIndex];
        std::vector<std::size_t> attributes;
        for (const auto& equality : equalities)
            attributes.push_back(equality.attribute);
        auto [sql, isNew] = objects.selectSql.try_emplace(attributes);
        if (isNew)
            sql->second = StoreSql::selectRows(entity, attributes);
        beginReading();
        const std::int64_t version = dataVersion();
        if (objects.everyRowTrackedAt == version)
            return;
        StatementUse select(connection_->prepared(sql->second));
        for (std::size_t i = 0; i < equalities.size(); ++i)
            AttributeBinding::bind(*select, static_cast<int>(i + 1), *equalities[i].value);
        const int firstGroupColumn = static_cast<int>(entity.attributes.size() + 1);
        const auto groupAt = [&](std::size_t k) {
            const int column = firstGroupColumn + static_cast<int>(k);
            return select->isNull(column) ? std::int64_t{0} : select->integer(column);
        };
        bool groupsAsKnown = true;
        while (select->step()) {
            const std::int64_t rowID = select->integer(0);
            if (const auto known = objects.byRowID.find(rowID); known != objects.byRowID.end()) {
                for (std::size_t k = 0; k < objects.groups.size(); ++k) {
                    const ValueGroup* group = known->second->groups[k];
                    groupsAsKnown = groupsAsKnown && (group ? group->rowID : 0) == groupAt(k);
                }
                continue; // the live object is the truth, with its unsaved changes
            }
            std::vector<AttributeValue> values;
            values.reserve(entity.attributes.size());
            for (std::size_t i = 0; i < entity.attributes.size(); ++i)
                values.push_back(
                    AttributeBinding::read(*select, static_cast<int>(i + 1), entity.attributes[i].type));
            auto object = entity.makeObject();
            entity.write(object.get(), values);
            TrackedObject& tracked = track(entityIndex, std::move(object), rowID);
            tracked.stored = std::move(values);
            for (std::size_t k = 0; k < objects.groups.size(); ++k)
                tracked.groups[k] = objects.groups[k].join(nullptr, groupAt(k));
        }
        if (equalities.empty()) {
            objects.everyRowTrackedAt = version;
            objects.groupsExactAt = groupsAsKnown ? std::optional(version) : std::nullopt;
        }
    }

    // Every live object of the entity, or with an equality only those filed
    // under its value's hash, less those deleted.
    std::vector<Candidate> candidates(const EntitySchema& entity, const FieldEquality* equality) {
        auto& objects = entities_[indexOf(entity)];
        const std::vector<TrackedObject*>* filed = &objects.live;
        if (equality) {
            const auto& index = indexFor(objects, equality->attribute);
            const auto found = index.objects.find(indexHash(viewOf(*equality->value)));
            if (found == index.objects.end())
                return {};
            filed = &found->second;
        }
        std::vector<Candidate> found;
        found.reserve(filed->size());
        for (TrackedObject* tracked : *filed)
            if (!tracked->pendingDelete)
                found.push_back(Candidate{tracked->storeOrder(), &tracked->object, tracked});
        return found;
    }

    void handOut(const EntitySchema& entity, const std::vector<Candidate>& taken) {
        auto& objects = entities_[indexOf(entity)];
        for (const Candidate& candidate : taken) {
            unsettle(objects, *candidate.tracked);
            mayChange(*candidate.tracked);
        }
    }

    // Files every object that may have changed under its field values as they
    // are now; one that nothing outside the context holds any more cannot
    // change until it is handed out again.
    void settle(const EntitySchema& entity) {
        auto& objects = entities_[indexOf(entity)];
        const auto& readList = readLists_[indexOf(entity)];
        for (std::size_t at = 0; at < objects.unsettled.size();) {
            TrackedObject& tracked = *objects.unsettled[at];
            for (std::size_t i = 0; i < objects.indexes.size(); ++i) {
                const auto hash =
                    indexHash(entity.access[objects.indexes[i].attribute].view(tracked.object.get()));
                if (hash != tracked.indexHashes[i]) {
                    unfile(objects.indexes[i], tracked, tracked.indexHashes[i]);
                    objects.indexes[i].objects[hash].push_back(&tracked);
                    tracked.indexHashes[i] = hash;
                }
            }
            if (readList.kept && tracked.rowID > 0 &&
                inReadList(tracked) != readList.kept->matches(tracked.object.get()))
                dropReadList(tracked.entityIndex);
            if (!isShared(tracked))
                settled(objects, tracked); // another object now sits at this place
            else
                ++at;
        }
    }

    // The list kept for the key, unless it may no longer hold what a fetch
    // finds: rows read from the file since, a field it matches changed, or
    // an insert or delete of the entity pending.
    std::shared_ptr<void> keptReadList(const EntitySchema& entity, const KeptReadList::Key& key) const {
        const std::size_t entityIndex = indexOf(entity);
        const auto& readList = readLists_[entityIndex];
        if (!readList.kept || readList.kept->key != key || hasPending(entityIndex))
            return nullptr;
        return readList.kept->list;
    }

    void keepReadList(const EntitySchema& entity, const std::vector<Candidate>& members, KeptReadList kept) {
        const std::size_t entityIndex = indexOf(entity);
        if (hasPending(entityIndex))
            return;
        dropReadList(entityIndex);
        auto& readList = readLists_[entityIndex];
        readList.serial = nextReadListSerial_++;
        readList.orders.reserve(members.size());
        for (const Candidate& member : members) {
            member.tracked->readListSerial = readList.serial;
            readList.orders.push_back(member.order);
        }
        readList.kept = std::move(kept);
    }

    struct Change {
        TrackedObject* tracked;
        std::vector<AttributeValue> values;
        std::int64_t rowID = 0;
        // The group written for each grouped attribute, 0 for none; nothing where the field was not written.
        std::vector<std::optional<std::int64_t>> placed = {};
    };

    // Every row of the entity tracked and filed by the key as it is now.
    FieldIndex& keyIndex(const EntitySchema& entity, std::size_t key) {
        settle(entity);
        registerRows(entity, {});
        return indexFor(entities_[indexOf(entity)], key);
    }

    // The object an equality fetch of the key would find first.
    static TrackedObject* firstHolding(const FieldIndex& index, const EntitySchema& entity,
                                       const AttributeView& key) {
        const auto found = index.objects.find(indexHash(key));
        if (found == index.objects.end())
            return nullptr;
        TrackedObject* first = nullptr;
        for (TrackedObject* tracked : found->second)
            if (!tracked->pendingDelete && (!first || tracked->storeOrder() < first->storeOrder()) &&
                entity.access[index.attribute].view(tracked->object.get()) == key)
                first = tracked;
        return first;
    }

    void readFirstHolding(const EntitySchema& entity, std::size_t key, const std::vector<AttributeView>& keys,
                          const std::function<void(std::size_t, const std::shared_ptr<void>*)>& visit) {
        const FieldIndex& index = keyIndex(entity, key);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const TrackedObject* tracked = firstHolding(index, entity, keys[i]);
            visit(i, tracked ? &tracked->object : nullptr);
        }
    }

    // A pending insert or delete, or a stored object whose fields are as saved.
    bool isUnchangedOrNotStored(const TrackedObject& tracked) const {
        return tracked.rowID == 0 || tracked.pendingDelete ||
               entityOf(tracked).holds(tracked.object.get(), tracked.stored);
    }

    // Only objects handed out since a save last found nobody else holding
    // them can differ from their rows, so a save compares those alone.
    std::vector<Change> changedObjects() {
        std::vector<Change> changes;
        for (TrackedObject* tracked : unsaved_) {
            if (isUnchangedOrNotStored(*tracked))
                continue;
            changes.push_back(
                Change{tracked, entityOf(*tracked).read(tracked->object.get()), tracked->rowID});
        }
        std::sort(changes.begin(), changes.end(),
                  [](const Change& a, const Change& b) { return a.rowID < b.rowID; });
        return changes;
    }

    bool hasChanges(const EntitySchema* entity) const {
        const auto entityIndex = entity ? std::optional(indexOf(*entity)) : std::nullopt;
        return hasPending(entityIndex) ||
               std::any_of(unsaved_.begin(), unsaved_.end(), [&](const TrackedObject* tracked) {
                   return isOf(entityIndex, *tracked) && !isUnchangedOrNotStored(*tracked);
               });
    }

    // The setting's objects, each once, marked as this setting's: the save
    // then finds them, once assigned, in those it compares or inserts. One
    // pass over the objects, as each costs the reach of its memory, with
    // the value's case found once rather than compared as a variant per row.
    void take(const EntitySchema& entity, FieldSetting& setting) {
        const std::uint64_t mark = ++settingSerial_;
        auto& objects = entities_[indexOf(entity)];
        const auto slot = groupSlot(objects, setting.field);
        // Mostly every row changes: a stamp gives them all a new time.
        setting.columnWrites.reserve(setting.objects.size());
        std::visit(
            [&](const auto& value) {
                using Held = std::decay_t<decltype(value)>;
                for (TrackedObject*& tracked : setting.objects) {
                    if (!tracked || tracked->owner != &context_)
                        throw PersistenceError(PersistenceErrorCode::foreignObject,
                                               "Setting of a " + entity.name + ".");
                    if (tracked->pendingDelete || tracked->settingMark == mark) {
                        tracked = nullptr;
                        continue;
                    }
                    tracked->settingMark = mark;
                    if (tracked->rowID > 0 && !tracked->unsavedSlot) {
                        const Held* stored = std::get_if<Held>(&tracked->stored[setting.field]);
                        if (!stored || *stored != value) {
                            setting.columnWrites.push_back(tracked);
                            if (slot)
                                name(tracked->groups[*slot], tracked->stored[setting.field]);
                        }
                    }
                }
            },
            setting.value);
        if (std::any_of(objects.indexes.begin(), objects.indexes.end(),
                        [&](const FieldIndex& one) { return one.attribute == setting.field; }))
            for (TrackedObject* tracked : setting.objects)
                if (tracked)
                    unsettle(objects, *tracked);
    }

    // Whatever way the save goes, before any row leaves a group.
    struct NamedGroupsForgotten {
        Store& store;
        ~NamedGroupsForgotten() { store.forgetNamedGroups(); }
    };

    void save() { save(nullptr, nullptr, nullptr, nullptr); }

    void save(const EntitySchema* settingEntity, FieldSetting* setting, const std::function<void()>* assign,
              const std::function<void()>* restore) {
        const NamedGroupsForgotten forgotten{*this};
        if (setting) {
            take(*settingEntity, *setting);
            (*assign)();
        }
        static const std::vector<TrackedObject*> none;
        const std::vector<TrackedObject*>& columnWrites = setting ? setting->columnWrites : none;
        auto updates = changedObjects();
        if (pendingInserts_.empty() && pendingDeletes_.empty() && updates.empty() && columnWrites.empty()) {
            forgetUnshared();
            return;
        }
        std::vector<Change> inserts;
        for (TrackedObject* tracked : pendingInserts_)
            inserts.push_back(Change{tracked, entityOf(*tracked).read(tracked->object.get())});
        reading_->reset(); // the write starts from the file as it is
        GroupPlan plan;
        try {
            sqlite::Transaction transaction(*connection_, sqlite::Transaction::Lock::immediate);
            write(updates, columnWrites, setting, inserts, plan);
            transaction.commit();
        } catch (const sqlite::SqliteError& error) {
            if (restore)
                (*restore)();
            throw PersistenceError(PersistenceErrorCode::saveFailed, error.what());
        }
        std::set<std::string> changedEntities;
        for (TrackedObject* tracked : pendingDeletes_) {
            changedEntities.insert(entityOf(*tracked).name);
            entities_[tracked->entityIndex].history.add(tracked->stored);
            untrack(*tracked);
        }
        for (auto& update : updates) {
            changedEntities.insert(entityOf(*update.tracked).name);
            auto& history = entities_[update.tracked->entityIndex].history;
            history.add(update.tracked->stored);
            history.add(update.values);
            update.tracked->stored = std::move(update.values);
            place(*update.tracked, update.placed);
        }
        if (!columnWrites.empty()) {
            placeSetting(plan, columnWrites.front()->entityIndex);
            recordColumnWrites(columnWrites, *setting, changedEntities);
        }
        for (auto& insert : inserts) {
            TrackedObject& tracked = *insert.tracked;
            changedEntities.insert(entityOf(tracked).name);
            auto& objects = entities_[tracked.entityIndex];
            auto& byRowID = objects.byRowID;
            if (auto earlier = byRowID.find(insert.rowID); earlier != byRowID.end()) {
                // A later object with the same unique id took over the row.
                TrackedObject& replaced = *earlier->second;
                objects.history.add(replaced.stored);
                stateOf(replaced).deleted_ = true;
                untrack(replaced);
            }
            objects.history.add(insert.values);
            tracked.rowID = insert.rowID;
            tracked.stored = std::move(insert.values);
            place(tracked, insert.placed);
            byRowID[insert.rowID] = &tracked;
            mayChange(tracked);
            joinReadList(tracked);
        }
        pendingDeletes_.clear();
        pendingInserts_.clear();
        for (std::size_t entityIndex = 0; entityIndex < readLists_.size(); ++entityIndex)
            editReadList(entityIndex);
        forgetUnshared();
        notify(changedEntities);
    }

    void rollback() {
        for (TrackedObject* tracked : pendingInserts_)
            untrack(*tracked);
        pendingInserts_.clear();
        for (TrackedObject* tracked : pendingDeletes_) {
            tracked->pendingDelete = false;
            stateOf(*tracked).deleted_ = false;
        }
        pendingDeletes_.clear();
        for (auto& change : changedObjects()) {
            entityOf(*change.tracked).write(change.tracked->object.get(), change.tracked->stored);
            unsettle(entities_[change.tracked->entityIndex], *change.tracked);
        }
    }

    WriteMark markWrites(const EntitySchema& entity) {
        auto& history = entities_[indexOf(entity)].history;
        history.keep();
        return WriteMark{serial_, indexOf(entity), history.rows.written(), dataVersion(),
                         history.untracked.written()};
    }

    RowValues rowValuesWrittenSince(const EntitySchema& entity, const WriteMark& mark,
                                    std::optional<std::size_t> movesLeftOut) {
        const auto& rows = entities_[indexOf(entity)].history.rows;
        if (mark.context != serial_ || mark.entity != indexOf(entity) || !rows.reaches(mark.rowsWritten) ||
            mark.dataVersion != dataVersion())
            return std::nullopt;
        std::vector<const std::vector<AttributeValue>*> states;
        for (auto at = rows.since(mark.rowsWritten); at != rows.entries.end(); ++at) {
            if (!at->movedField)
                states.push_back(&at->state);
            else if (at->movedField != movesLeftOut)
                return std::nullopt;
        }
        return states;
    }

    std::optional<std::vector<const void*>> objectsUntrackedSince(const EntitySchema& entity,
                                                                  const WriteMark& mark) const {
        const auto& untracked = entities_[indexOf(entity)].history.untracked;
        if (mark.context != serial_ || mark.entity != indexOf(entity) ||
            !untracked.reaches(mark.objectsUntracked))
            return std::nullopt;
        std::vector<const void*> objects(untracked.since(mark.objectsUntracked), untracked.entries.end());
        std::sort(objects.begin(), objects.end(), std::less<>());
        return objects;
    }

    Subscription observe(SaveObserver observer) {
        const int id = nextObserverID_++;
        observers_->emplace(id, std::move(observer));
        std::weak_ptr<std::map<int, SaveObserver>> weak = observers_;
        return Subscription([weak, id] {
            if (auto observers = weak.lock())
                observers->erase(id);
        });
    }

private:
    void beginReading() {
        if (reads_ == Reads::onePerFetch || *reading_)
            return;
        reading_->emplace(*connection_);
        // Ended by rolling back, as a transaction that only read ends the same either way, and never throws.
        MainActor::shared().post([reading = std::weak_ptr(reading_)] {
            if (const auto open = reading.lock())
                open->reset();
        });
    }

    // Changes with each commit of another connection, never with this one's:
    // read before the rows, so such a commit in between shows at the next fetch.
    std::int64_t dataVersion() {
        StatementUse statement(connection_->prepared("PRAGMA data_version"));
        statement->step();
        return statement->integer(0);
    }

    void mayChange(TrackedObject& tracked) {
        if (tracked.unsavedSlot)
            return;
        tracked.unsavedSlot = unsaved_.size();
        unsaved_.push_back(&tracked);
    }

    void compared(TrackedObject& tracked) {
        TrackedObject* last = unsaved_.back();
        unsaved_[*tracked.unsavedSlot] = last;
        last->unsavedSlot = tracked.unsavedSlot;
        unsaved_.pop_back();
        tracked.unsavedSlot.reset();
    }

    // After a save every compared object holds its row; one that nothing
    // outside the context holds any more cannot change until handed out again.
    void forgetUnshared() {
        for (std::size_t at = 0; at < unsaved_.size();) {
            TrackedObject& tracked = *unsaved_[at];
            if (!isShared(tracked))
                compared(tracked); // another object now sits at this place
            else
                ++at;
        }
    }

    // Whether anyone but the context holds the object; the kept read list's
    // hold is the context's own, one however many borrow the list.
    bool isShared(const TrackedObject& tracked) const {
        return tracked.object.use_count() > (inReadList(tracked) ? 2 : 1);
    }

    bool inReadList(const TrackedObject& tracked) const {
        const auto& readList = readLists_[tracked.entityIndex];
        return readList.kept && tracked.readListSerial == readList.serial;
    }

    // Of the entity at the index, or of any with none.
    static bool isOf(std::optional<std::size_t> entityIndex, const TrackedObject& tracked) {
        return !entityIndex || tracked.entityIndex == *entityIndex;
    }

    // An insert or delete waiting for the next save.
    bool hasPending(std::optional<std::size_t> entityIndex) const {
        const auto isOfEntity = [&](const TrackedObject* tracked) { return isOf(entityIndex, *tracked); };
        return std::any_of(pendingInserts_.begin(), pendingInserts_.end(), isOfEntity) ||
               std::any_of(pendingDeletes_.begin(), pendingDeletes_.end(), isOfEntity);
    }

    void dropReadList(std::size_t entityIndex) { readLists_[entityIndex] = ReadListState{}; }

    // A saved insert the kept list matches joins it at the end of the save.
    void joinReadList(TrackedObject& tracked) {
        auto& readList = readLists_[tracked.entityIndex];
        if (!readList.kept || !readList.kept->matches(tracked.object.get()))
            return;
        readList.added.emplace_back(tracked.storeOrder(), tracked.object);
        tracked.readListSerial = readList.serial;
    }

    void leaveReadList(const TrackedObject& tracked) {
        auto& readList = readLists_[tracked.entityIndex];
        const auto joined = std::find_if(readList.added.begin(), readList.added.end(),
                                         [&](const auto& added) { return added.second == tracked.object; });
        if (joined != readList.added.end())
            readList.added.erase(joined);
        else
            readList.removedOrders.push_back(tracked.storeOrder());
    }

    // The save's inserts and deletes, applied to the kept list where nobody
    // else holds it; where someone does, or an order is not where it should
    // be, the list goes and the next borrow fetches afresh.
    void editReadList(std::size_t entityIndex) {
        auto& readList = readLists_[entityIndex];
        if (!readList.kept || (readList.added.empty() && readList.removedOrders.empty()))
            return;
        if (readList.kept->list.use_count() > 1)
            return dropReadList(entityIndex);
        const auto& orders = readList.orders;
        KeptReadList::Edit edit;
        std::sort(readList.removedOrders.begin(), readList.removedOrders.end());
        for (std::uint64_t order : readList.removedOrders) {
            const auto at = std::lower_bound(orders.begin(), orders.end(), order);
            if (at == orders.end() || *at != order)
                return dropReadList(entityIndex);
            edit.removedAt.push_back(static_cast<std::size_t>(at - orders.begin()));
        }
        std::sort(readList.added.begin(), readList.added.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [order, object] : readList.added) {
            const auto at = std::lower_bound(orders.begin(), orders.end(), order);
            const auto before = static_cast<std::size_t>(at - orders.begin());
            if (at != orders.end() && *at == order &&
                !std::binary_search(edit.removedAt.begin(), edit.removedAt.end(), before))
                return dropReadList(entityIndex);
            edit.added.push_back(KeptReadList::Added{before, order, std::move(object)});
        }
        readList.kept->edit(readList.kept->list.get(), edit);
        applyEdit(readList.orders, edit, [](const KeptReadList::Added& added) { return added.order; });
        readList.added.clear();
        readList.removedOrders.clear();
    }

    static void unsettle(EntityObjects& objects, TrackedObject& tracked) {
        if (tracked.unsettledSlot)
            return;
        tracked.unsettledSlot = objects.unsettled.size();
        objects.unsettled.push_back(&tracked);
    }

    static void settled(EntityObjects& objects, TrackedObject& tracked) {
        TrackedObject* last = objects.unsettled.back();
        objects.unsettled[*tracked.unsettledSlot] = last;
        last->unsettledSlot = tracked.unsettledSlot;
        objects.unsettled.pop_back();
        tracked.unsettledSlot.reset();
    }

    void file(FieldIndex& index, TrackedObject& tracked) {
        const auto hash = indexHash(entityOf(tracked).access[index.attribute].view(tracked.object.get()));
        index.objects[hash].push_back(&tracked);
        tracked.indexHashes.push_back(hash);
    }

    static void unfile(FieldIndex& index, TrackedObject& tracked, std::uint64_t hash) {
        const auto found = index.objects.find(hash);
        auto& filed = found->second;
        *std::find(filed.begin(), filed.end(), &tracked) = filed.back();
        filed.pop_back();
        if (filed.empty())
            index.objects.erase(found);
    }

    FieldIndex& indexFor(EntityObjects& objects, std::size_t attribute) {
        for (auto& index : objects.indexes)
            if (index.attribute == attribute)
                return index;
        FieldIndex& index = objects.indexes.emplace_back(FieldIndex{attribute, {}});
        for (TrackedObject* tracked : objects.live)
            file(index, *tracked);
        return index;
    }

    // How a setting of a grouped field reaches its rows. A group whose every
    // row that stays is named moves whole, its one row rewritten; one named
    // for the most part moves once its few other rows went to a new group of
    // the value they keep. The other rows named are pointed one by one at a
    // group of the value.
    struct GroupPlan {
        struct Split {
            ValueGroup* group;
            AttributeValue held;
            std::vector<TrackedObject*> rows = {}; // those it leaves out
            std::int64_t to = 0;
        };
        std::optional<std::size_t> slot; // of the field among the grouped attributes
        std::vector<ValueGroup*> moved;
        std::vector<Split> splits;
        std::vector<TrackedObject*> repointed;
        std::int64_t repointedTo = 0;
    };

    static std::optional<std::size_t> groupSlot(const EntityObjects& objects, std::size_t attribute) {
        for (std::size_t k = 0; k < objects.groups.size(); ++k)
            if (objects.groups[k].attribute() == attribute)
                return k;
        return std::nullopt;
    }

    bool changesField(const TrackedObject& tracked, std::size_t field) const {
        return tracked.unsavedSlot &&
               entityOf(tracked).access[field].view(tracked.object.get()) != viewOf(tracked.stored[field]);
    }

    // Only while the tracked members of a group are all its rows can a group
    // be moved; otherwise every named row is pointed anew. Counting costs a
    // step per named row, and finding the rows a group leaves out a step per
    // tracked row, only when there are such rows to find.
    GroupPlan planSetting(const std::vector<TrackedObject*>& columnWrites, const FieldSetting& setting,
                          const std::vector<Change>& updates) {
        GroupPlan plan;
        const std::size_t entityIndex = columnWrites.front()->entityIndex;
        auto& objects = entities_[entityIndex];
        plan.slot = groupSlot(objects, setting.field);
        if (!plan.slot)
            return plan;
        const std::size_t k = *plan.slot;
        if (std::holds_alternative<std::monostate>(setting.value) || objects.groupsExactAt != dataVersion()) {
            plan.repointed = columnWrites;
            sortByRowID(plan.repointed);
            return plan;
        }
        // Of the rows take() marked, those of a group it named are written or leave it.
        const std::uint64_t mark = settingSerial_;
        const auto& named = namedGroups_;
        const auto leaves = [&](const TrackedObject* tracked) {
            if (tracked->entityIndex == entityIndex && tracked->groups[k] && tracked->groups[k]->named)
                ++tracked->groups[k]->leaving;
        };
        for (const TrackedObject* tracked : pendingDeletes_)
            leaves(tracked);
        for (const auto& update : updates)
            if (update.values[setting.field] != update.tracked->stored[setting.field])
                leaves(update.tracked);
        for (const auto& [group, held] : named) {
            const std::size_t others = group->members - group->leaving - group->named;
            if (others <= group->named) {
                plan.moved.push_back(group);
                group->moves = true;
            }
            if (others > 0 && others <= group->named)
                plan.splits.push_back(GroupPlan::Split{group, *held});
        }
        if (!plan.splits.empty())
            for (TrackedObject* tracked : objects.live) {
                ValueGroup* group = tracked->groups[k];
                if (!group || !group->named || tracked->settingMark == mark || tracked->pendingDelete ||
                    changesField(*tracked, setting.field))
                    continue;
                for (auto& split : plan.splits)
                    if (split.group == group)
                        split.rows.push_back(tracked);
            }
        for (auto& split : plan.splits)
            sortByRowID(split.rows);
        // Where every group named moves whole, as in the steady case, no row is pointed anew.
        if (someUngrouped_ || plan.moved.size() < named.size()) {
            for (TrackedObject* tracked : columnWrites)
                if (!tracked->groups[k] || !tracked->groups[k]->moves)
                    plan.repointed.push_back(tracked);
            sortByRowID(plan.repointed);
        }
        return plan;
    }

    // A row the setting writes, counted in the group it points at, if any.
    void name(ValueGroup* group, const AttributeValue& held) {
        if (!group)
            someUngrouped_ = true;
        else if (group->named++ == 0)
            namedGroups_.emplace_back(group, &held);
    }

    void forgetNamedGroups() {
        for (const auto& [group, held] : namedGroups_) {
            group->named = group->leaving = 0;
            group->moves = false;
        }
        namedGroups_.clear();
        someUngrouped_ = false;
    }

    // The rows of the setting's plan pointed at their new groups in memory, once written.
    void placeSetting(const GroupPlan& plan, std::size_t entityIndex) {
        if (!plan.slot)
            return;
        auto& groups = entities_[entityIndex].groups[*plan.slot];
        for (const auto& split : plan.splits)
            for (TrackedObject* tracked : split.rows)
                tracked->groups[*plan.slot] = groups.join(tracked->groups[*plan.slot], split.to);
        for (TrackedObject* tracked : plan.repointed)
            tracked->groups[*plan.slot] = groups.join(tracked->groups[*plan.slot], plan.repointedTo);
    }

    void place(TrackedObject& tracked, const std::vector<std::optional<std::int64_t>>& placed) {
        auto& groups = entities_[tracked.entityIndex].groups;
        for (std::size_t k = 0; k < placed.size(); ++k)
            if (placed[k])
                tracked.groups[k] = groups[k].join(tracked.groups[k], *placed[k]);
    }

    // Deletes, a setting's group moves, changes to stored objects, the rest of
    // a setting's column, then inserts in insertion order; an insert whose
    // unique value is stored overwrites that row. Groups no row points at any
    // more go last.
    void write(std::vector<Change>& updates, const std::vector<TrackedObject*>& columnWrites,
               const FieldSetting* setting, std::vector<Change>& inserts, GroupPlan& plan) {
        std::set<std::size_t> regrouped; // entities whose rows may have left a group
        for (auto& objects : entities_)
            for (auto& groups : objects.groups)
                groups.beginSave();
        for (const TrackedObject* tracked : pendingDeletes_) {
            StatementUse statement(connection_->prepared(entities_[tracked->entityIndex].deleteSql));
            statement->bindInteger(1, tracked->rowID).step();
            regrouped.insert(tracked->entityIndex);
        }
        if (!columnWrites.empty())
            plan = planSetting(columnWrites, *setting, updates);
        forgetNamedGroups();
        if (plan.slot) {
            auto& groups = entities_[columnWrites.front()->entityIndex].groups[*plan.slot];
            for (auto& split : plan.splits) {
                regrouped.insert(columnWrites.front()->entityIndex);
                split.to = groups.make(*connection_, split.held);
                writeColumn(split.rows, setting->field,
                            [&](sqlite::Statement& statement) { statement.bindInteger(1, split.to); });
            }
            for (ValueGroup* group : plan.moved)
                groups.move(*connection_, group->rowID, setting->value);
        }
        for (auto& update : updates)
            if (updateRow(update))
                regrouped.insert(update.tracked->entityIndex);
        if (plan.slot && !plan.repointed.empty()) {
            plan.repointedTo = entities_[columnWrites.front()->entityIndex].groups[*plan.slot].holding(
                *connection_, setting->value);
            writeColumn(plan.repointed, setting->field,
                        [&](sqlite::Statement& statement) { bindGroup(statement, 1, plan.repointedTo); });
            regrouped.insert(columnWrites.front()->entityIndex);
        } else if (!plan.slot && !columnWrites.empty()) {
            std::vector<TrackedObject*> rows = columnWrites;
            sortByRowID(rows);
            writeColumn(rows, setting->field, [&](sqlite::Statement& statement) {
                AttributeBinding::bind(statement, 1, setting->value);
            });
        }
        for (auto& insert : inserts)
            if (insertRow(insert))
                regrouped.insert(insert.tracked->entityIndex);
        for (std::size_t entityIndex : regrouped)
            for (auto& groups : entities_[entityIndex].groups)
                groups.dropUnused(*connection_);
    }

    static void sortByRowID(std::vector<TrackedObject*>& rows) {
        std::sort(rows.begin(), rows.end(),
                  [](const TrackedObject* a, const TrackedObject* b) { return a->rowID < b->rowID; });
    }

    static void bindGroup(sqlite::Statement& statement, int index, std::int64_t group) {
        if (group)
            statement.bindInteger(index, group);
        else
            statement.bindNull(index);
    }

    // Binds the values of the given attributes in order, a grouped one as a
    // group holding it, noted in the change.
    void bindValues(sqlite::Statement& statement, Change& change,
                    const std::vector<std::size_t>& attributes) {
        auto& objects = entities_[change.tracked->entityIndex];
        change.placed.assign(objects.groups.size(), std::nullopt);
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            const int index = static_cast<int>(i + 1);
            const AttributeValue& value = change.values[attributes[i]];
            if (const auto k = groupSlot(objects, attributes[i])) {
                change.placed[*k] = objects.groups[*k].holding(*connection_, value);
                bindGroup(statement, index, *change.placed[*k]);
            } else {
                AttributeBinding::bind(statement, index, value);
            }
        }
    }

    // One statement for each run of rowids that follow on, which holds no
    // other row; the rows come in rowid order.
    void writeColumn(const std::vector<TrackedObject*>& rows, std::size_t field,
                     const std::function<void(sqlite::Statement&)>& bindValue) {
        if (rows.empty())
            return;
        auto [sql, isNew] = entities_[rows.front()->entityIndex].rangeUpdateSql.try_emplace(field);
        if (isNew)
            sql->second = StoreSql::updateRowRange(entityOf(*rows.front()), field);
        sqlite::Statement& statement = connection_->prepared(sql->second);
        for (std::size_t first = 0; first < rows.size();) {
            std::size_t last = first;
            while (last + 1 < rows.size() && rows[last + 1]->rowID == rows[last]->rowID + 1)
                ++last;
            StatementUse use(statement);
            bindValue(statement);
            statement.bindInteger(2, rows[first]->rowID).bindInteger(3, rows[last]->rowID).step();
            first = last + 1;
        }
    }

    // The rows of a setting's column written: a row given a value or losing
    // one shows as before and after, the others once for all.
    void recordColumnWrites(const std::vector<TrackedObject*>& columnWrites, const FieldSetting& setting,
                            std::set<std::string>& changedEntities) {
        changedEntities.insert(entityOf(*columnWrites.front()).name);
        auto& history = entities_[columnWrites.front()->entityIndex].history;
        bool moved = false;
        std::vector<TrackedObject*> presenceChanged; // shown in rowid order
        std::visit(
            [&](const auto& value) {
                using Held = std::decay_t<decltype(value)>;
                for (TrackedObject* tracked : columnWrites) {
                    // A field holds values of one case, so a row holding any holds one of the setting's.
                    Held* stored = std::get_if<Held>(&tracked->stored[setting.field]);
                    if (stored && !std::is_same_v<Held, std::monostate>) {
                        *stored = value;
                        moved = true;
                    } else {
                        presenceChanged.push_back(tracked);
                    }
                }
            },
            setting.value);
        sortByRowID(presenceChanged);
        for (TrackedObject* tracked : presenceChanged) {
            history.add(tracked->stored);
            tracked->stored[setting.field] = setting.value;
            history.add(tracked->stored);
        }
        if (moved)
            history.addMoves(setting.field);
    }

    // The plain insert skips a row whose unique value is stored; only then the
    // replacing statement, dearer for its RETURNING, overwrites that row (or
    // fails for the constraint the row breaks). Answers whether it overwrote one.
    bool insertRow(Change& insert) {
        const auto& objects = entities_[insert.tracked->entityIndex];
        std::vector<std::size_t> every(insert.values.size());
        for (std::size_t i = 0; i < every.size(); ++i)
            every[i] = i;
        {
            StatementUse statement(connection_->prepared(objects.insertSql));
            bindValues(*statement, insert, every);
            statement->step();
            if (connection_->changes() == 1) {
                insert.rowID = connection_->lastInsertRowID();
                return false;
            }
        }
        StatementUse statement(connection_->prepared(objects.replaceSql));
        bindValues(*statement, insert, every);
        statement->step();
        insert.rowID = statement->integer(0);
        return true;
    }

    const std::string& updateSql(const TrackedObject& tracked, const std::vector<std::size_t>& attributes) {
        auto [sql, isNew] = entities_[tracked.entityIndex].updateSql.try_emplace(attributes);
        if (isNew)
            sql->second = StoreSql::updateRow(entityOf(tracked), attributes);
        return sql->second;
    }

    // Answers whether it wrote a grouped attribute, so that the row may have left a group.
    bool updateRow(Change& update) {
        const TrackedObject& tracked = *update.tracked;
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < update.values.size(); ++i)
            if (update.values[i] != tracked.stored[i])
                changed.push_back(i);
        StatementUse statement(connection_->prepared(updateSql(tracked, changed)));
        bindValues(*statement, update, changed);
        statement->bindInteger(static_cast<int>(changed.size() + 1), tracked.rowID).step();
        return std::any_of(update.placed.begin(), update.placed.end(),
                           [](const auto& placed) { return placed.has_value(); });
    }

    void notify(const std::set<std::string>& changedEntities) {
        const auto observers = *observers_; // an observer may unsubscribe while hearing
        for (const auto& [id, observer] : observers)
            observer(changedEntities);
    }

    ModelContext& context_;
    const std::uint64_t serial_ = nextContextSerial++;
    const Schema& schema_;
    std::shared_ptr<sqlite::Connection> connection_;
    const Reads reads_;
    // The read transaction fetches share, when they do.
    const std::shared_ptr<std::optional<sqlite::Transaction>> reading_ =
        std::make_shared<std::optional<sqlite::Transaction>>();
    std::vector<EntityObjects> entities_;
    // What borrowToRead() keeps of each entity, by the entity's index.
    struct ReadListState {
        std::optional<KeptReadList> kept;
        std::uint64_t serial = 0;
        std::vector<std::uint64_t> orders; // of its objects, ascending
        // What the save under way inserted and deleted of its objects.
        std::vector<std::pair<std::uint64_t, std::shared_ptr<void>>> added;
        std::vector<std::uint64_t> removedOrders;
    };
    std::vector<ReadListState> readLists_;
    std::uint64_t nextReadListSerial_ = 1;
    // A deque, so a tracked object keeps its address for the pointers to it,
    // and one that was untracked leaves its slot, emptied, to the next.
    std::deque<TrackedObject> tracked_;
    std::vector<TrackedObject*> freeSlots_;
    std::vector<TrackedObject*> pendingInserts_;
    std::vector<TrackedObject*> pendingDeletes_;
    // Stored objects that may differ from their rows: handed out, or saved
    // while someone outside still held them.
    std::vector<TrackedObject*> unsaved_;
    std::uint64_t nextInsertionSequence_ = 0;
    std::uint64_t settingSerial_ = 0;
    // The groups the rows a setting writes point at, each with the value it
    // holds, counted as take() finds the rows and forgotten once planned.
    std::vector<std::pair<ValueGroup*, const AttributeValue*>> namedGroups_;
    bool someUngrouped_ = false;
    std::shared_ptr<std::map<int, SaveObserver>> observers_ = std::make_shared<std::map<int, SaveObserver>>();
    int nextObserverID_ = 0;
};

ModelContext::ModelContext(std::shared_ptr<const Schema> schema,
                           std::shared_ptr<sqlite::Connection> connection, Reads reads)
    : schema_(std::move(schema)),
      store_(std::make_unique<Store>(*this, *schema_, std::move(connection), reads)) {}

ModelContext::~ModelContext() = default;

std::size_t ModelContext::attributeIndex(const EntitySchema& entity, const std::any& member) {
    const auto index = entity.attributeIndexOfMember(member);
    if (!index)
        throw PersistenceError(PersistenceErrorCode::fetchFailed,
                               "A field of " + entity.name + " that is not stored.");
    return *index;
}

void ModelContext::insertObject(const EntitySchema& entity, std::shared_ptr<void> object) {
    store_->insert(entity, std::move(object));
}

void ModelContext::removeObject(const EntitySchema& entity, void* object) {
    store_->remove(entity, object);
}

void ModelContext::registerCandidates(const EntitySchema& entity,
                                      const std::vector<FieldEquality>& equalities, bool settle) {
    if (!equalities.empty() && settle)
        store_->settle(entity);
    try {
        store_->registerRows(entity, equalities);
    } catch (const sqlite::SqliteError& error) {
        throw PersistenceError(PersistenceErrorCode::fetchFailed, error.what());
    }
}

std::vector<ModelContext::Candidate> ModelContext::candidates(const EntitySchema& entity,
                                                              const std::vector<FieldEquality>& equalities,
                                                              bool settle) {
    registerCandidates(entity, equalities, settle);
    return store_->candidates(entity, equalities.empty() ? nullptr : &equalities.front());
}

std::shared_ptr<void> ModelContext::keptReadList(const EntitySchema& entity, const KeptReadList::Key& key,
                                                 const std::vector<FieldEquality>& equalities,
                                                 std::vector<Candidate>& found) {
    registerCandidates(entity, equalities, true);
    if (auto kept = store_->keptReadList(entity, key))
        return kept;
    found = store_->candidates(entity, equalities.empty() ? nullptr : &equalities.front());
    return nullptr;
}

void ModelContext::keepReadList(const EntitySchema& entity, const std::vector<Candidate>& members,
                                KeptReadList kept) {
    store_->keepReadList(entity, members, std::move(kept));
}

void ModelContext::handOut(const EntitySchema& entity, const std::vector<Candidate>& taken) {
    store_->handOut(entity, taken);
}

void ModelContext::save() {
    store_->save();
}
void ModelContext::saveSettingField(const EntitySchema& entity, FieldSetting& setting,
                                    const std::function<void()>& assign,
                                    const std::function<void()>& restore) {
    store_->save(&entity, &setting, &assign, &restore);
}
void ModelContext::readFirstHolding(
    const EntitySchema& entity, std::size_t key, const std::vector<AttributeView>& keys,
    const std::function<void(std::size_t, const std::shared_ptr<void>*)>& visit) {
    try {
        store_->readFirstHolding(entity, key, keys, visit);
    } catch (const sqlite::SqliteError& error) {
        throw PersistenceError(PersistenceErrorCode::fetchFailed, error.what());
    }
}
void ModelContext::rollback() {
    store_->rollback();
}
bool ModelContext::hasChanges() const {
    return hasChangesOf(nullptr);
}
bool ModelContext::hasChangesOf(const EntitySchema* entity) const {
    return store_->hasChanges(entity);
}
Subscription ModelContext::observeSaves(SaveObserver observer) {
    return store_->observe(std::move(observer));
}

ModelContext::WriteMark ModelContext::markWrites(const EntitySchema& entity) {
    try {
        return store_->markWrites(entity);
    } catch (const sqlite::SqliteError& error) {
        throw PersistenceError(PersistenceErrorCode::fetchFailed, error.what());
    }
}

std::optional<std::vector<const void*>> ModelContext::objectsUntrackedSince(const EntitySchema& entity,
                                                                            const WriteMark& mark) const {
    return store_->objectsUntrackedSince(entity, mark);
}

ModelContext::RowValues ModelContext::rowValuesWrittenSince(const EntitySchema& entity, const WriteMark& mark,
                                                            std::optional<std::size_t> movesLeftOut) {
    try {
        return store_->rowValuesWrittenSince(entity, mark, movesLeftOut);
    } catch (const sqlite::SqliteError& error) {
        throw PersistenceError(PersistenceErrorCode::fetchFailed, error.what());
    }
}

} // namespace platform::persistence
