// The catalogue's ItemSearch replies: any bytes through the repairing parser,
// and every field of every item read.
#include "FuzzSupport.h"

#include "online/AmazonReplyParser.h"

// Parses the whole input in one call, then reads each text of each item. The lengths of the log
// lines and of the texts go into one sum that the return value depends on, so that the reads have
// a use.
VELMORA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Run run;
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype logged = 0;
    const AmazonSearchReply reply = AmazonReplyParser::parse(body, [&](const QString &line) { logged += line.size(); });
    // An error text and items exclude each other; a reply with neither is accepted as an empty
    // result.
    Fuzz::check(reply.parseError.isEmpty() || reply.items.isEmpty(), QStringLiteral("items from an unreadable reply"));
    qsizetype total = logged;
    for (const auto &item : reply.items) {
        // Has to come before the reads below, which dereference the item.
        Fuzz::check(bool(item), QStringLiteral("a null item"));
        for (const QString &v :
             {item->asin(),          item->detailPageURL(),   item->smallImageURL(), item->mediumImageURL(),
              item->largeImageURL(), item->artist(),          item->binding(),       item->EAN(),
              item->format(),        item->label(),           item->manufacturer(),  item->numberOfDiscs(),
              item->productGroup(),  item->productTypeName(), item->publisher(),     item->releaseDate(),
              item->SKU(),           item->studio(),          item->title(),         item->comments()})
            total += v.size();
    }
    return total < 0;
}
