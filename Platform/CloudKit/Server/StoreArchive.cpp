/*
 * Turns accounts and subscriptions into versioned byte strings and back. Each archive function
 * writes fields in a fixed order with no names or tags, and its unarchive partner must read them
 * in exactly that order, so a change to one side needs the same change to the other. Optional
 * parts carry a marker first, and lists carry their length. Decoding checks the version before
 * anything else and the end of the bytes last.
 */
#include "Platform/CloudKit/Server/StoreArchive.h"

#include "Platform/CloudKit/Server/RecordArchive.h"

namespace platform::cloudkit::StoreArchive {

namespace {
// Written as the first byte of an archive and compared for equality on reading. Raising a version
// therefore makes archives already stored unreadable, unless the decoder learns to accept the old
// number too.
constexpr std::uint8_t accountVersion = 1;
constexpr std::uint8_t subscriptionVersion = 1;

// Checks the byte before the caller casts it to an enum, since the cast itself would accept a
// value that has no enumerator. With a highest of 4, byte 4 passes and byte 5 throws. A new
// enumerator at the end needs a higher limit at the call.
std::uint8_t checkedByte(ByteReader& reader, std::uint8_t highest) {
    const auto value = reader.byte();
    if (value > highest)
        throw ArchiveDecodingError("archive holds an unknown case");
    return value;
}
} // namespace

Data archiveAccount(const UserAccount& account) {
    ByteWriter writer;
    writer.byte(accountVersion);
    writer.text(account.userRecordName);
    writer.byte(static_cast<std::uint8_t>(account.accountStatus));
    // The flag tells the decoder whether a code and a description follow; without it, the name
    // components would be read as an error.
    writer.flag(account.accountStatusError.has_value());
    if (account.accountStatusError) {
        writer.unsignedNumber(static_cast<std::uint64_t>(account.accountStatusError->rawCode()));
        writer.text(account.accountStatusError->localizedDescription());
    }
    writeNameComponents(writer, account.nameComponents);
    writer.optionalText(account.emailAddress);
    writer.optionalText(account.phoneNumber);
    return writer.take();
}

UserAccount unarchiveAccount(const Data& bytes) {
    ByteReader reader(bytes);
    if (reader.byte() != accountVersion)
        throw ArchiveDecodingError("not an account archive of a known version");
    UserAccount account;
    account.userRecordName = reader.text();
    account.accountStatus = static_cast<AccountStatus>(checkedByte(reader, 4));
    if (reader.flag()) {
        // The code has to be recognised before the description is read, because the CloudError is
        // built from both.
        const auto code = cloudErrorCodeFromRawValue(static_cast<int>(reader.unsignedNumber()));
        if (!code)
            throw ArchiveDecodingError("archive holds an unknown error code");
        account.accountStatusError = CloudError(*code, reader.text());
    }
    account.nameComponents = readNameComponents(reader);
    account.emailAddress = reader.optionalText();
    account.phoneNumber = reader.optionalText();
    // Bytes left over mean that the writer and this reader disagree on the layout, so the account
    // is refused rather than returned half understood.
    reader.expectEnd();
    return account;
}

Data archiveSubscription(const CloudSubscription& subscription) {
    ByteWriter writer;
    writer.byte(subscriptionVersion);
    writer.text(subscription.subscriptionID);
    writer.byte(static_cast<std::uint8_t>(subscription.type));
    writer.text(subscription.recordType);
    writePredicate(writer, subscription.predicate);
    writer.flag(subscription.zoneID.has_value());
    if (subscription.zoneID)
        writeZoneID(writer, *subscription.zoneID);
    const auto& info = subscription.notificationInfo;
    writer.optionalText(info.title);
    writer.optionalText(info.alertLocalizationKey);
    writer.unsignedNumber(info.alertLocalizationArgs.size());
    for (const auto& argument : info.alertLocalizationArgs)
        writer.text(argument);
    writer.optionalText(info.soundName);
    writer.flag(info.shouldSendContentAvailable);
    return writer.take();
}

CloudSubscription unarchiveSubscription(const Data& bytes) {
    ByteReader reader(bytes);
    if (reader.byte() != subscriptionVersion)
        throw ArchiveDecodingError("not a subscription archive of a known version");
    CloudSubscription subscription;
    subscription.subscriptionID = reader.text();
    subscription.type = static_cast<SubscriptionType>(checkedByte(reader, 1));
    subscription.recordType = reader.text();
    subscription.predicate = readPredicate(reader);
    if (reader.flag())
        subscription.zoneID = readZoneID(reader);
    auto& info = subscription.notificationInfo;
    info.title = reader.optionalText();
    info.alertLocalizationKey = reader.optionalText();
    // The count sizes the list first, then the loop fills one text per slot; a count of 0 leaves
    // it empty and reading goes on with the sound name.
    info.alertLocalizationArgs.resize(reader.count());
    for (auto& argument : info.alertLocalizationArgs)
        argument = reader.text();
    info.soundName = reader.optionalText();
    info.shouldSendContentAvailable = reader.flag();
    reader.expectEnd();
    return subscription;
}

} // namespace platform::cloudkit::StoreArchive
