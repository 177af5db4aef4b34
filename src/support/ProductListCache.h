#pragma once
// The product list kept between runs: a JSON file (".zan_products.json" in the
// documents folder), created from the list shipped with us when missing and
// replaced only as a whole, atomically (a temporary file beside it, then a
// rename), so a crash never leaves it empty or half-written.
#include <QJsonArray>
#include <QString>

class ProductListCache {
public:
    // path: the cache file (default: defaultPath()); defaultList: the file
    // copied there when none exists (default: the list shipped with us).
    explicit ProductListCache(const QString &path = {}, const QString &defaultList = {});

    static QString defaultPath();
    QString path() const { return mPath; }
    QString defaultListPath() const { return mDefaultList; }

    // Creates the cache from the default list when nothing is at the path.
    // false (and error) when it had to be created and could not be.
    bool prepare(QString *error = nullptr) const;
    // The cached list; empty when the file is missing, too large or not a
    // list in UTF-8 JSON.
    QJsonArray read() const;
    // The cache becomes exactly `body`.
    bool replace(const QByteArray &body, QString *error = nullptr) const;

private:
    QString mPath;
    QString mDefaultList;
};
