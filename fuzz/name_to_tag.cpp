// Filling tags from file names: a fuzzed set of rules (ICU patterns, case
// flags, tags) over a fuzzed path, under the matcher's time and stack
// limits. A match is always text of the name; a rule that hits a limit
// counts as no match; nothing runs without end (libFuzzer's -timeout).
#include "FuzzSupport.h"

#include "editing/NameToTagRules.h"
#include "engine/OrvaAudioFile.h"
#include "platform/L10n.h"


namespace {
QString gAudio;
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
    const QString path = in.utf8();
    const QStringView name = NameToTag::ruleNameOfPath(path);
    Fuzz::check(name.isEmpty()
                    || (name.data() >= path.constData() && name.data() + name.size() <= path.constData() + path.size()),
                QStringLiteral("the rule name is not part of the path"));

    QList<KQNameToTagItem> rules;
    while (!in.atEnd() && rules.size() < 8) {
        KQNameToTagItem item;
        const quint8 b = in.byte();
        item.toTagType = b % (NameToTag::TagTypeCount + 1);  // one past the menu too
        item.caseInsensitive = b & 0x80;
        item.regularExpression = in.utf8();
        rules << item;

        // The preview: compiled, matched, dropped.
        NameToTag::RegexError error;
        const QString preview =
            NameToTag::firstMatchStringWithSrc(name.toString(), item.regularExpression, item.caseInsensitive, &error);
        Fuzz::check(preview.isEmpty() || name.contains(preview), QStringLiteral("a preview that is not in the name"));
        if (error.isSet()) {
            Fuzz::check(preview.isEmpty(), QStringLiteral("an invalid pattern matched"));
            Fuzz::check(!error.description().isEmpty() && !error.logText(item.regularExpression).isEmpty(),
                        QStringLiteral("an invalid pattern without a description"));
            error.recoverySuggestion();
        }

        // A compiled rule and a copy of it (another thread's matcher) agree.
        NameToTag::CompiledRegex compiled(item.regularExpression, item.caseInsensitive);
        NameToTag::CompiledRegex copy(compiled);
        NameToTag::MatchOutcome outcome;
        const QString first = compiled.firstMatch(name, &outcome);
        Fuzz::check(first == preview || outcome == NameToTag::MatchOutcome::LimitHit,
                    QStringLiteral("the preview and the compiled rule disagree"));
        if (outcome != NameToTag::MatchOutcome::Matched)
            Fuzz::check(first.isEmpty(), QStringLiteral("text from a rule that did not match"));
        NameToTag::MatchOutcome again;
        const QString second = copy.firstMatch(name, &again);
        Fuzz::check(again == NameToTag::MatchOutcome::LimitHit || outcome == NameToTag::MatchOutcome::LimitHit
                        || second == first,
                    QStringLiteral("a copy of a rule matched differently"));
    }

    // Stored and read back, the rules are the same; then applied to a file.
    const QList<KQNameToTagItem> stored = NameToTag::rulesFromStored(NameToTag::storedValue(rules));
    Fuzz::check(stored.size() == rules.size(), QStringLiteral("rules lost in their stored form"));
    NameToTag::RuleSet set(stored);
    const NameToTag::FileTags tags = set.match(name);
    for (const auto &[type, text] : tags.texts) {
        Fuzz::check(type >= 0 && type < NameToTag::TagTypeCount, QStringLiteral("a tag outside the menu"));
        Fuzz::check(name.contains(text), QStringLiteral("a tag text that is not in the name"));
    }
    NameToTag::composeNumber(tags.track, tags.totalTracks);
    NameToTag::composeNumber(tags.disc, tags.totalDiscs);
    OrvaAudioFilePtr file = OrvaAudioFileMgr::createAudioFileWithPath(gAudio, true);
    Fuzz::check(bool(file), QStringLiteral("the fixture does not open"));
    Fuzz::check(NameToTag::applyToFile(*file, tags) == tags.matched, QStringLiteral("applied without a match"));
    return 0;
}
