// The rename name builder and the plan a rename makes of its result, with a
// fuzzed pattern, file name, date format, legacy encoding and tag values.
// Whatever they hold, a rename never goes to a name that holds "/" or NUL,
// that is "." or "..", or that is only the extension; and a name it goes to
// fits the folder.
#include "FuzzSupport.h"

#include "engine/OrvaAudioFile.h"
#include "platform/L10n.h"
#include "platform/TextEncodings.h"
#include "rename/RenameNaming.h"
#include "rename/RenameTokenEngine.h"
#include "support/GlobalFun.h"


namespace {
QString gAudio;  // a real file, so that the date tokens have dates to read
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::init(argc, argv);
    L10n::install(QStringLiteral("en"));
    gAudio = Fuzz::scratchCopy(QStringLiteral(VELMORA_FIXTURES_DIR "/sample.mp3"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Run run;
    Fuzz::Pieces in(data, size);
    const quint8 flags = in.byte();
    const QList<TextEncodings::Entry> &encodings = TextEncodings::catalogue();
    GlobalFun::setGEncoding(encodings.at(in.byte() % encodings.size()).id);

    OrvaAudioFilePtr file = OrvaAudioFileMgr::createAudioFileWithPath(gAudio, true);
    Fuzz::check(bool(file), QStringLiteral("the fixture does not open"));
    QString pattern = in.utf8();
    if (flags & 1) {
        // Token texts in the pattern, as the pattern panel makes them.
        QStringList pieces = pattern.split(QLatin1Char(','));
        for (QString &p : pieces) {
            if (!p.isEmpty() && p.at(0).unicode() < 32)
                p = RenameTokenEngine::tokenText(p.at(0).unicode() % RenameTokenEngine::TokenCount);
        }
        pattern = pieces.join(QLatin1Char(','));
    }
    // A name on disk holds no NUL (and "/" only as the folder separator).
    const QString name = in.utf8().remove(QChar(u'\0'));
    const QString path = (flags & 2) ? gAudio : Fuzz::scratchDir() + QLatin1Char('/') + name;
    file->setFilePath(path);
    file->setDateFmt(in.utf8());
    // Values as 8-bit bytes (ID3v1 text read as Latin-1) or as Unicode.
    const auto value = [&] { return (flags & 4) ? QString::fromLatin1(in.bytes()) : in.utf8(); };
    file->setTitle(value());
    file->setArtist(value());
    file->setAlbum(value());
    file->setTrack(value());
    file->setAlbumArtist(value());
    file->setDate(value());
    file->setGenre(value());
    file->setPublisher(value());
    file->setComposer(value());
    file->setCopyright(value());

    const QString built = RenameTokenEngine::getDestNameWithTokenString(pattern, file);
    Fuzz::check(!built.contains(QLatin1Char('/')) && !built.contains(QChar(u'\0')),
                QStringLiteral("the built name \"%1\" holds a slash or NUL").arg(built));
    const QString fileName = file->fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString onlyExtension = dot >= 0 && dot + 1 < fileName.size() ? fileName.mid(dot) : QString();
    Fuzz::check(onlyExtension.isEmpty() || built != onlyExtension,
                QStringLiteral("the built name is only the extension \"%1\"").arg(built));

    const QString output = (flags & 8) ? Fuzz::scratchDir() : QString();
    const RenameNaming::Plan plan = RenameNaming::planRename(built, path, output);
    if (plan.outcome == RenameNaming::Plan::Rename) {
        Fuzz::check(RenameNaming::isUsableName(plan.name),
                    QStringLiteral("a rename to the unusable name \"%1\"").arg(plan.name));
        Fuzz::check(onlyExtension.isEmpty() || plan.name != onlyExtension,
                    QStringLiteral("a rename to the bare extension \"%1\" (built \"%2\")").arg(plan.name, built));
        Fuzz::check(RenameNaming::nameBytes(plan.name) <= RenameNaming::nameMax(plan.folder),
                    QStringLiteral("a rename to a name longer than the folder takes"));
    }
    return 0;
}
