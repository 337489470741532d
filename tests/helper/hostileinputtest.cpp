// SPDX-FileCopyrightText: 2026 SSH Settings contributors
// SPDX-License-Identifier: GPL-2.0-or-later
// What an attacker on the bus or a careless caller could send: every request
// must be refused and leave every file as it was.

#include "privilegedaction.h"
#include "requestdispatch.h"
#include "requestnonce.h"
#include "sshdlogentry.h"
#include "sshsettingsprotocol.h"
#include "testsandbox.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using Action = RequestDispatch::Action;
namespace Arg = SSHSettings::Protocol::Arg;
Q_DECLARE_METATYPE(RequestDispatch::Action)

namespace
{
struct Request {
    Action action;
    QVariantMap arguments;
};

// Placeholders replaced by sandbox paths when the row runs.
const QString s_banner = QStringLiteral("@ROOT@/etc/issue.net");
const QString s_keys = QStringLiteral("@ROOT@/home/tester/.ssh/authorized_keys");
const QString s_key = QStringLiteral("@KEY@");

const QStringList s_journal = SshdLog::journalArguments(QString());

/// The installed sshd's version as major * 100 + minor; 0 when it does not say.
int installedSshd()
{
    QProcess sshd;
    sshd.setProcessChannelMode(QProcess::MergedChannels); // it says so on standard error
    sshd.start(QStringLiteral("/usr/sbin/sshd"), {QStringLiteral("-V")});
    sshd.waitForFinished();
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("OpenSSH_(\\d+)\\.(\\d+)")).match(QString::fromLatin1(sshd.readAll()));
    return match.hasMatch() ? match.captured(1).toInt() * 100 + match.captured(2).toInt() : 0;
}

QVariantMap change(const QString &keyword, const QVariant &value, int type = 1)
{
    return {{Arg::ChangeKeyword, keyword}, {Arg::ChangeType, type}, {Arg::ChangeValue, value}};
}

QVariantMap transaction(const QVariantMap &changes, const QVariantMap &options = {})
{
    QVariantMap arguments = options;
    arguments.insert(Arg::TransactionType, 1);
    arguments.insert(Arg::TransactionChanges, changes);
    return arguments;
}

// Who gets what for a connection of root from 192.0.2.1, with @p changed arguments.
QVariantMap effective(const QVariantMap &changed)
{
    QVariantMap arguments = {{Arg::ReadType, 1},
                             {Arg::EffectiveUser, QStringLiteral("root")},
                             {Arg::EffectiveAddress, QStringLiteral("192.0.2.1")},
                             {Arg::EffectiveHost, QStringLiteral("client.example")},
                             {Arg::EffectiveLocalAddress, QStringLiteral("::ffff:127.0.0.1")},
                             {Arg::EffectiveLocalPort, 22}};
    arguments.insert(changed);
    return arguments;
}

// Keys a request needs besides others that come first in the order of keys.
const QLatin1String s_required[] = {Arg::TransactionChanges, Arg::AuditFix, Arg::AuditFixAll};

// Well-formed requests of every kind; the injections start from them.
QList<Request> baselines()
{
    return {
        {Action::Read, {{Arg::ReadKeywords, QStringList{QStringLiteral("Port")}}, {Arg::ReadType, 1}}},
        {Action::Service, {{Arg::ServiceCommand, QStringLiteral("restart")}}},
        {Action::Restore, {{Arg::RestoreType, 1}, {Arg::RestoreFromBackup, false}}},
        {Action::Read, {{Arg::JournalArguments, s_journal + QStringList{QStringLiteral("--after-cursor=s=1;i=2")}}}},
        {Action::Configure, change(QStringLiteral("Port"), QStringLiteral("2222"))},
        {Action::Configure, change(QStringLiteral("Banner"), QStringLiteral("/etc/issue.net"))},
        {Action::Configure, change(QStringLiteral("PermitTunnel"), QStringLiteral("yes"))},
        {Action::Configure, change(QStringLiteral("AddressFamily"), QStringLiteral("inet"))},
        {Action::Configure, change(QStringLiteral("AllowUsers"), QStringLiteral("alice@* *@10.0.0.7"))},
        {Action::Configure, change(QStringLiteral("ListenAddress"), QStringList{QStringLiteral("127.0.0.1:22")})},
        {Action::Configure, change(QStringLiteral("AuthorizedKeysFile"), QStringList{QStringLiteral(".ssh/authorized_keys")})},
        {Action::Configure, change(QStringLiteral("ServerAliveInterval"), QStringLiteral("30"), 2)},
        {Action::Configure, {{Arg::BannerPath, s_banner}, {Arg::BannerText, QStringLiteral("Hello")}}},
        {Action::UserFiles, {{Arg::KeysFile, s_keys}, {Arg::AddKeyLine, s_key}}},
        {Action::UserFiles, {{Arg::KeysFile, s_keys}, {Arg::RemoveKeyLine, s_key}}},
        {Action::Sessions, {{Arg::KillPid, -2000}}}, // a connection stand-in
        {Action::Configure, transaction({{QStringLiteral("MaxSessions"), QStringLiteral("7")}, {QStringLiteral("PermitTunnel"), QStringLiteral("yes")}})},
        {Action::Configure, transaction({{QStringLiteral("Port"), QStringLiteral("2200")}}, {{Arg::TransactionDryRun, true}, {Arg::TransactionRestart, true}})},
        {Action::Configure,
         transaction({{QStringLiteral("MaxSessions"), QStringLiteral("8")}}, {{Arg::TransactionReadKeywords, QStringList{QStringLiteral("Port")}}})},
        {Action::Read, {{Arg::ReadType, 1}, {Arg::ReadBlocks, true}}},
        {Action::Read, {{Arg::ReadType, 1}, {Arg::Audit, true}}},
        {Action::Configure, {{Arg::TransactionType, 1}, {Arg::AuditFix, QStringList{QStringLiteral("max-auth-tries")}}, {Arg::TransactionDryRun, true}}},
        {Action::Configure, {{Arg::TransactionType, 1}, {Arg::AuditFixAll, true}, {Arg::TransactionDryRun, true}}},
        {Action::Configure,
         {{Arg::TransactionType, 1}, {Arg::BlockOperation, QStringLiteral("add")}, {Arg::BlockCriteria, QStringLiteral("User x,!y Address 192.0.2.0/24")}}},
        {Action::Read, effective({})},
        {Action::Read, {{Arg::ReadType, 1}, {Arg::ReadHostKeys, true}}},
        {Action::Configure, {{Arg::TransactionType, 1}, {Arg::HostKeyOperation, QStringLiteral("generate")}, {Arg::HostKeyType, QStringLiteral("ed25519")}}},
    };
}

QStringList repeatedList(const char *entry, int count)
{
    return QString(QLatin1String(entry) + QLatin1Char(' ')).repeated(count).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}
}

class HostileInputTest : public QObject
{
    Q_OBJECT

    int m_rows = 0;

    /// @p reason, when given, is part of the refusal.
    void addRow(const QString &name, Action action, const QVariantMap &arguments, const QString &reason = QString())
    {
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(++m_rows, 3).arg(name))) << action << arguments << reason;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (geteuid() != 0) {
            QSKIP("sshd -t needs root");
        }
    }

    void refused_data()
    {
        QTest::addColumn<RequestDispatch::Action>("action");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::addColumn<QString>("reason");
        m_rows = 0;

        // Control characters in every string argument of every request kind.
        const QStringList bad = {QStringLiteral("\n"),
                                 QStringLiteral("\r"),
                                 QString(QChar(0)),
                                 QStringLiteral("\x01"),
                                 QStringLiteral("\x1b"),
                                 QStringLiteral("\x7f"),
                                 QString(QChar(0x2028))};
        const QList<Request> base = baselines();
        for (const Request &request : base) {
            for (auto it = request.arguments.cbegin(); it != request.arguments.cend(); ++it) {
                for (const QString &c : bad) {
                    if (it.key() == Arg::BannerText && (c == QLatin1String("\n") || c == QLatin1String("\r"))) {
                        continue; // line breaks belong in a banner
                    }
                    QVariantMap arguments = request.arguments;
                    if (it.value().userType() == QMetaType::QString) {
                        QString text = it.value().toString();
                        text.insert(text.size() / 2, c + QStringLiteral("PermitRootLogin yes") + c);
                        arguments[it.key()] = text;
                    } else if (it.value().userType() == QMetaType::QStringList) {
                        QStringList list = it.value().toStringList();
                        list.last().append(c + QStringLiteral("X"));
                        arguments[it.key()] = list;
                    } else {
                        continue;
                    }
                    addRow(
                        QStringLiteral("control U+%1 in %2 of %3").arg(c.at(0).unicode(), 4, 16, QLatin1Char('0')).arg(it.key(), request.arguments.firstKey()),
                        request.action,
                        arguments);
                }
            }
        }

        // Every argument with every wrong type.
        const QVariantList types = {QVariant(),
                                    QVariant(1),
                                    QVariant(1.5),
                                    QVariant(true),
                                    QVariant(QStringLiteral("1")),
                                    QVariant(QStringList{QStringLiteral("1")}),
                                    QVariant(QByteArray("1")),
                                    QVariant(QVariantMap{{QStringLiteral("a"), 1}}),
                                    QVariant(qlonglong(1)),
                                    QVariant(uint(1))};
        const QList<Request> typed = base
            + QList<Request>{{Action::Restore, {{Arg::RestoreType, 1}, {Arg::RestoreFromBackup, true}}},
                             {Action::Configure, change(QStringLiteral("UseDNS"), true)},
                             {Action::Configure, change(QStringLiteral("Subsystem"), false)}};
        for (const Request &request : typed) {
            for (auto it = request.arguments.cbegin(); it != request.arguments.cend(); ++it) {
                for (const QVariant &wrong : types) {
                    if (wrong.userType() == it.value().userType()) {
                        continue;
                    }
                    // Numbers may come as text or int; both are legitimate for numeric options.
                    if (it.key() == Arg::ChangeValue && wrong.userType() == QMetaType::Int
                        && (request.arguments.value(Arg::ChangeKeyword) == QLatin1String("Port")
                            || request.arguments.value(Arg::ChangeKeyword) == QLatin1String("ServerAliveInterval"))) {
                        continue;
                    }
                    QVariantMap arguments = request.arguments;
                    arguments[it.key()] = wrong;
                    addRow(QStringLiteral("%1 as %2").arg(it.key(), QLatin1String(wrong.typeName() ? wrong.typeName() : "invalid")), request.action, arguments);
                }
            }
        }

        // Unknown keywords and actions, mixed and missing keys.
        for (const char *keyword : {"UsePrivilegeSeparation", "Protocol", "Include", "Match", "", "Port ", "port\n"}) {
            addRow(QStringLiteral("keyword %1").arg(QLatin1String(keyword)), Action::Configure, change(QLatin1String(keyword), QStringLiteral("yes")));
            addRow(QStringLiteral("read keyword %1").arg(QLatin1String(keyword)),
                   Action::Read,
                   {{Arg::ReadKeywords, QStringList{QStringLiteral("Port"), QLatin1String(keyword)}}, {Arg::ReadType, 1}});
        }
        addRow(QStringLiteral("server keyword on client"), Action::Configure, change(QStringLiteral("UseDNS"), true, 2));
        for (int type : {0, 3, -1, 1000}) {
            addRow(QStringLiteral("config type %1").arg(type), Action::Configure, change(QStringLiteral("Port"), QStringLiteral("22"), type));
            addRow(QStringLiteral("read type %1").arg(type), Action::Read, {{Arg::ReadKeywords, QStringList{QStringLiteral("Port")}}, {Arg::ReadType, type}});
            addRow(QStringLiteral("restore type %1").arg(type), Action::Restore, {{Arg::RestoreType, type}, {Arg::RestoreFromBackup, false}});
        }
        // Each well-formed request under every action but its own (it is accepted under its own, see baselinesAreAccepted).
        for (const Action action : SSHSettings::Protocol::Actions) {
            const QString word = SSHSettings::Protocol::actionWord(action);
            addRow(QStringLiteral("empty %1").arg(word), action, {});
            for (const Request &request : base) {
                if (request.action != action) {
                    addRow(QStringLiteral("%1 under %2").arg(request.arguments.firstKey(), word),
                           action,
                           request.arguments,
                           QStringLiteral("belongs to the %1 action, not to the %2 action").arg(SSHSettings::Protocol::actionWord(request.action), word));
                }
            }
        }
        addRow(QStringLiteral("unknown key"), Action::Configure, {{QStringLiteral("run_command\nPermitRootLogin yes"), QStringLiteral("/bin/sh")}});
        for (int i = 0; i < base.size(); ++i) {
            const Request &first = base.at(i);
            const Request &second = base.at((i + 5) % base.size());
            QVariantMap mixed = first.arguments;
            bool added = false;
            for (auto it = second.arguments.cbegin(); it != second.arguments.cend(); ++it) {
                if (!mixed.contains(it.key())) {
                    mixed.insert(it.key(), it.value());
                    added = true;
                }
            }
            if (added) {
                addRow(QStringLiteral("mixed %1 + %2").arg(first.arguments.firstKey(), second.arguments.firstKey()), first.action, mixed);
            }
            QVariantMap extra = first.arguments;
            extra.insert(QStringLiteral("config_path"), QStringLiteral("/tmp/evil_config"));
            addRow(QStringLiteral("extra path key on %1").arg(first.arguments.firstKey()), first.action, extra);
            QVariantMap missing = first.arguments;
            // The others are optional.
            const auto required = std::find_if(std::begin(s_required), std::end(s_required), [&missing](QLatin1String key) {
                return missing.contains(key);
            });
            missing.remove(required != std::end(s_required) ? QString(*required) : missing.lastKey());
            addRow(QStringLiteral("missing key of %1").arg(first.arguments.firstKey()), first.action, missing);
        }
        for (const QVariant &index : {QVariant(0), QVariant(-1), QVariant(QStringLiteral("1")), QVariant(1.0)}) {
            addRow(QStringLiteral("block index %1").arg(index.toString()),
                   Action::Configure,
                   transaction({{QStringLiteral("PermitTTY"), true}}, {{Arg::BlockIndex, index}}),
                   QStringLiteral("=bad_argument;block_index"));
        }
        addRow(QStringLiteral("block removal with a body"),
               Action::Configure,
               transaction({{QStringLiteral("PermitTTY"), true}}, {{Arg::BlockIndex, 1}, {Arg::BlockOperation, QStringLiteral("remove")}}),
               QStringLiteral("=bad_argument;transaction_changes"));
        addRow(QStringLiteral("block file elsewhere"),
               Action::Configure,
               {{Arg::TransactionType, 1},
                {Arg::BlockOperation, QStringLiteral("add")},
                {Arg::BlockCriteria, QStringLiteral("All")},
                {Arg::BlockFile, QStringLiteral("/etc/passwd")}},
               QStringLiteral("=not_config_file;/etc/passwd"));
        // Host key operations: each argument only where its operation takes it, within its range.
        const QVariantMap generate = {{Arg::TransactionType, 1}, {Arg::HostKeyOperation, QStringLiteral("generate")}};
        const QVariantMap remove = {{Arg::TransactionType, 1}, {Arg::HostKeyOperation, QStringLiteral("remove")}};
        for (const auto &[name, arguments, reason] :
             {std::tuple{"ed25519 of a size", QVariantMap{{Arg::HostKeyType, QStringLiteral("ed25519")}, {Arg::HostKeyBits, 4096}}, "host_key_bits"},
              std::tuple{"small rsa", QVariantMap{{Arg::HostKeyType, QStringLiteral("rsa")}, {Arg::HostKeyBits, 2048}}, "host_key_bits"},
              std::tuple{"dsa", QVariantMap{{Arg::HostKeyType, QStringLiteral("dsa")}}, "host_key_type"},
              std::tuple{"generate a file",
                         QVariantMap{{Arg::HostKeyType, QStringLiteral("rsa")}, {Arg::HostKeyFile, QStringLiteral("/etc/ssh/x")}},
                         "host_key_file"},
              std::tuple{"remove relative", QVariantMap{{Arg::HostKeyFile, QStringLiteral("../etc/ssh/ssh_host_rsa_key")}}, "host_key_file"},
              std::tuple{"remove with a type",
                         QVariantMap{{Arg::HostKeyFile, QStringLiteral("/etc/ssh/x")}, {Arg::HostKeyType, QStringLiteral("rsa")}},
                         "host_key_type"},
              std::tuple{"client", QVariantMap{{Arg::TransactionType, 2}, {Arg::HostKeyType, QStringLiteral("rsa")}}, "transaction_config_type"}}) {
            QVariantMap request = arguments.contains(Arg::HostKeyFile) && QLatin1String(name).startsWith(QLatin1String("remove")) ? remove : generate;
            request.insert(arguments);
            addRow(QStringLiteral("host key %1").arg(QLatin1String(name)),
                   Action::Configure,
                   request,
                   QStringLiteral("=bad_argument;") + QLatin1String(reason));
        }
        addRow(QStringLiteral("host key not one"),
               Action::Configure,
               {{Arg::TransactionType, 1}, {Arg::HostKeyOperation, QStringLiteral("remove")}, {Arg::HostKeyFile, QStringLiteral("/etc/passwd")}},
               QStringLiteral("=not_host_key;/etc/passwd"));
        addRow(QStringLiteral("host keys of the client"),
               Action::Read,
               {{Arg::ReadType, 2}, {Arg::ReadHostKeys, true}},
               QStringLiteral("=bad_argument;type_id"));
        addRow(QStringLiteral("add and remove at once"), Action::UserFiles, {{Arg::KeysFile, s_keys}, {Arg::AddKeyLine, s_key}, {Arg::RemoveKeyLine, s_key}});

        // Values outside their keyword's range ("keyword value", list values separated by commas).
        const QString values = QStringLiteral(
            "Port 65536|Port -1|Port 22 0|Port |MaxSessions -1|MaxSessions "
            "99999999999|"
            "PermitTunnel maybe|AddressFamily inet4|Banner /etc/../etc/shadow|"
            "Banner /etc/issue net|Banner /etc/issue\"|Banner |AllowUsers alice bob\"|AllowUsers #x|"
            "AllowUsers @x|DenyGroups g\tb|PermitRootLogin without-password x|ListenAddress 127.0.0.1:|"
            "ListenAddress 127.0.0.1:99999|ListenAddress [::1|ListenAddress [::1]x|"
            "ListenAddress 127.0.0.1:22 rdomain x|AuthorizedKeysFile |"
            // Groups are matched by name only: a host part silently never matches.
            "DenyGroups staff staff@10.0.0.1|"
            // sshd -t passes, but sshd refuses to start with more than 16 listen sockets.
            "ListenAddress 127.0.0.1:1,127.0.0.1:2,127.0.0.1:3,127.0.0.1:4,127.0.0.1:5,127.0.0.1:6,127.0.0.1:7,127.0.0.1:8,127.0.0.1:9,127.0.0.1:10,"
            "127.0.0.1:11,127.0.0.1:12,127.0.0.1:13,127.0.0.1:14,127.0.0.1:15,127.0.0.1:16,127.0.0.1:17|"
            // Banners sshd would send to every client unauthenticated.
            "Banner @ROOT@/etc/ssh/ssh_host_ed25519_key|Banner @ROOT@/keys/private-banner|Banner @ROOT@/etc/ssh/sshd_config|"
            "Banner @ROOT@/etc/banners/link|Banner @ROOT@/etc/banners/fifo|Banner @ROOT@/etc/not-roots-banner|"
            "Banner @ROOT@/etc/ssh/sshd_config.d/20-link.conf");
        // One row per rule of each kind: "keyword value~=code;its first arguments".
        const QString kinds = QStringLiteral(
            "MaxAuthTries 0~=out_of_range;MaxAuthTries;1;2147483647|RequiredRSASize 512~=out_of_range;RequiredRSASize;1024|"
            "MaxAuthTries 4x~=not_number;MaxAuthTries;4x|ClientAliveInterval 5x~=not_interval;ClientAliveInterval;5x|"
            "ClientAliveInterval m5~=not_interval;ClientAliveInterval;m5|ClientAliveInterval 9999999999~=not_interval;ClientAliveInterval;9999999999|"
            "UnusedConnectionTimeout never~=not_interval;UnusedConnectionTimeout;never|LogLevel LOUD~=not_one_of;LogLevel|"
            "AllowTcpForwarding sometimes~=not_one_of;AllowTcpForwarding;yes, all, no, local, remote|"
            "Ciphers aes256-foo~=unsupported_algorithm;Ciphers;aes256-foo;cipher|HostKeyAlgorithms "
            "ssh-foo~=unsupported_algorithm;HostKeyAlgorithms;ssh-foo;key-sig|"
            "MACs +hmac-none~=unsupported_algorithm;MACs;hmac-none;mac|Ciphers aes128-ctr,+aes256-ctr~=not_algorithm_name;Ciphers;+aes256-ctr|"
            "Ciphers aes*~=algorithm_pattern;Ciphers;aes*|KexAlgorithms ^~=not_algorithm_name;KexAlgorithms;|"
            "Ciphers aes128-ctr,,aes256-ctr~=not_algorithm_name;Ciphers;|AcceptEnv LANG\"x~=not_pattern;AcceptEnv;LANG\"x|"
            "PermitOpen any localhost:22~=stands_alone;PermitOpen;any|PermitOpen localhost~=not_host_port;PermitOpen;localhost|"
            "PermitOpen :22~=not_host_port;PermitOpen;:22|PermitOpen localhost:0~=no_port;PermitOpen;localhost:0|PermitListen "
            "70000~=no_port;PermitListen;70000|"
            "ChrootDirectory /srv/%x~=token_letters;ChrootDirectory;%h %U %u|AuthorizedKeysFile .ssh/%x~=token_letters;AuthorizedKeysFile;%% %h %U %u|"
            "HostKey /etc/%h~=no_tokens;HostKey|ChrootDirectory /srv/my dir~=not_path;ChrootDirectory;/srv/my dir|"
            "ForceCommand echo \"x~=unbalanced_quote;ForceCommand|ForceCommand #x~=comment_word;ForceCommand|ForceCommand  ~=takes_value;ForceCommand|"
            "ForceCommand =echo~=equals_first;ForceCommand|AcceptEnv =LANG~=equals_first;AcceptEnv|ChrootDirectory =/srv~=equals_first;ChrootDirectory|"
            "HostKey =/etc/ssh/ssh_host_ed25519_key~=equals_first;HostKey|"
            "ForceCommand echo é~=not_ascii;ForceCommand|ForceCommand echo ☃~=not_ascii;ForceCommand|"
            "MaxStartups 10:30~=triple_count;MaxStartups;3|MaxStartups 10:101:100~=triple_number;MaxStartups;101;100|"
            "MaxStartups 50:30:10~=triple_rate;MaxStartups|MaxStartups 10:0:100~=triple_rate;MaxStartups|"
            "PerSourceNetBlockSize 33:128~=triple_number;PerSourceNetBlockSize;33;32|PermitRootLogin maybe~=not_one_of;PermitRootLogin|"
            "Port 0~=port_range;Port|Port 0x16~=not_port;Port;0x16|Port 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17~=too_many_ports;Port;16|"
            "ListenAddress localhost:22~=not_listen_address;ListenAddress;localhost:22|ListenAddress 127.0.0.1:0~=listen_port;ListenAddress;127.0.0.1:0|"
            "ListenAddress 198.51.100.1:22~=not_local_address;198.51.100.1|AuthorizedKeysFile a b~=not_file_pattern;AuthorizedKeysFile;a b|"
            "AllowUsers a@b@c~=not_access_pattern;AllowUsers;a@b@c|AllowGroups wheel@*~=group_host;AllowGroups;wheel@*|"
            "Banner etc/issue~=banner_value;Banner|Banner @ROOT@/etc/banners/missing~=banner_file;file_missing;@ROOT@/etc/banners/missing|"
            "Banner @ROOT@/etc/shadow~=banner_file;not_world_readable;@ROOT@/etc/shadow|UseDNS 1~=expected_boolean;UseDNS|"
            "NoSuchKeyword 1~=unknown_keyword;NoSuchKeyword");
        for (const QString &row : kinds.split(QLatin1Char('|'))) {
            const QString rule = row.section(QLatin1Char('~'), 0, 0);
            const QString keyword = rule.section(QLatin1Char(' '), 0, 0);
            const QString value = rule.section(QLatin1Char(' '), 1);
            const bool list =
                keyword == QLatin1String("AuthorizedKeysFile") || keyword == QLatin1String("ListenAddress") || keyword == QLatin1String("HostKey");
            addRow(rule.left(70), Action::Configure, change(keyword, list ? QVariant(QStringList{value}) : QVariant(value)), row.section(QLatin1Char('~'), 1));
        }
        // Keywords newer than the installed OpenSSH: the version they need.
        const int installed = installedSshd();
        QVERIFY(installed > 0);
        if (installed < 908) {
            addRow(QStringLiteral("PerSourcePenalties on %1").arg(installed),
                   Action::Configure,
                   change(QStringLiteral("PerSourcePenalties"), QStringLiteral("crash:2m")),
                   QStringLiteral("=needs_version;PerSourcePenalties;9.8;%1").arg(OptionCatalog::versionText(installed)));
        }
        addRow(QStringLiteral("WarnWeakCrypto on %1").arg(installed),
               Action::Configure,
               change(QStringLiteral("WarnWeakCrypto"), QStringLiteral("no"), 2),
               QStringLiteral("=needs_version;WarnWeakCrypto;10.1"));
        for (const QString &row : values.split(QLatin1Char('|'))) {
            const QString keyword = row.section(QLatin1Char(' '), 0, 0);
            const QString value = row.section(QLatin1Char(' '), 1);
            const bool list = keyword == QLatin1String("ListenAddress") || keyword == QLatin1String("AuthorizedKeysFile");
            addRow(row.left(70), Action::Configure, change(keyword, list ? QVariant(value.split(QLatin1Char(','))) : QVariant(value)));
        }
        for (const auto &value : QList<QPair<QString, QVariant>>{{QStringLiteral("Port"), 0},
                                                                 {QStringLiteral("Port"), 70000},
                                                                 {QStringLiteral("Port"), QString(100000, QLatin1Char('9'))},
                                                                 {QStringLiteral("AllowGroups"), QStringLiteral("x ").repeated(300)},
                                                                 {QStringLiteral("ListenAddress"), repeatedList("127.0.0.1:22", 300)}}) {
            addRow(QStringLiteral("%1 = %2").arg(value.first, value.second.toString().left(20)), Action::Configure, change(value.first, value.second));
        }

        // Files: relative, "..", symlinks, devices, folders, missing, outside /etc.
        const QStringList paths = QStringLiteral(
                                      "etc/banners/issue @ROOT@/etc/banners/../banners/issue @ROOT@/etc/banners/link @ROOT@/etc/banners/fifo "
                                      "@ROOT@/etc/banners @ROOT@/etc/banners/missing /dev/null @ROOT@/home/tester/.ssh/authorized_keys-link "
                                      "@ROOT@/etc/linkdir/issue @ROOT@//etc/banners/issue @ROOT@/etc/banners/./issue")
                                      .split(QLatin1Char(' '));
        for (const QString &path : paths) {
            if (path.endsWith(QLatin1String("/missing"))) {
                continue; // a new banner file may be created
            }
            addRow(QStringLiteral("banner %1").arg(path), Action::Configure, {{Arg::BannerPath, path}, {Arg::BannerText, QStringLiteral("x")}});
        }
        addRow(QStringLiteral("banner outside /etc"), Action::Configure, {{Arg::BannerPath, s_keys}, {Arg::BannerText, QStringLiteral("x")}});
        addRow(QStringLiteral("banner too large"),
               Action::Configure,
               {{Arg::BannerPath, s_banner}, {Arg::BannerText, QString(65 * 1024, QLatin1Char('a'))}},
               QStringLiteral("=banner_too_large"));
        for (QString path : paths) {
            path.replace(QLatin1String("etc/banners/issue"), QLatin1String("home/tester/.ssh/authorized_keys"));
            addRow(QStringLiteral("key file %1").arg(path), Action::UserFiles, {{Arg::KeysFile, path}, {Arg::AddKeyLine, s_key}});
            addRow(QStringLiteral("key removal %1").arg(path), Action::UserFiles, {{Arg::KeysFile, path}, {Arg::RemoveKeyLine, s_key}});
        }
        // Key lines that are none, and options sshd does not know: the login shell would run them.
        for (const QString &line : QStringLiteral("ssh-ed25519 AAAA|not a key||   |@KEY@\n@KEY@|command=\"/bin/sh\"|\"$(id>/tmp/x)\" @KEY@|no-pty,evil @KEY@|"
                                                  "environment,no-pty @KEY@|from=\"10.0.0.1 @KEY@|command=/bin/sh @KEY@|no-pty, @KEY@")
                                       .split(QLatin1Char('|'))
                 + QStringList{QStringLiteral("@KEY@ ") + QString(20000, QLatin1Char('c'))}) {
            addRow(QStringLiteral("key line %1").arg(line.left(30)), Action::UserFiles, {{Arg::KeysFile, s_keys}, {Arg::AddKeyLine, line}});
        }

        // Banner text over a file that is not a banner, or that sshd reads as configuration or key.
        for (const char *path : {"etc/passwd",
                                 "etc/ssh/sshd_config",
                                 "etc/ssh/ssh_config",
                                 "etc/ssh/sshd_config.bak",
                                 "etc/ssh/sshd_config.d/20-link.conf",
                                 "etc/ssh/sshd_config.d/99-new.conf",
                                 "etc/ssh/ssh_host_ed25519_key",
                                 "etc/ssh/ssh_host_rsa_key"}) {
            addRow(QStringLiteral("banner text over %1").arg(QLatin1String(path)),
                   Action::Configure,
                   {{Arg::BannerPath, QString(QStringLiteral("@ROOT@/") + QLatin1String(path))}, {Arg::BannerText, QStringLiteral("PermitRootLogin yes\n")}});
        }
        // Key files that are not the caller's, or whose way leads through a link or a stranger's folder.
        for (const char *path :
             {"etc/profile", "home/other/.ssh/authorized_keys", "shared/tester/keys", "linked/tester", "home/tester/.ssh/../.ssh/authorized_keys"}) {
            addRow(QStringLiteral("key file %1").arg(QLatin1String(path)),
                   Action::UserFiles,
                   {{Arg::KeysFile, QString(QStringLiteral("@ROOT@/") + QLatin1String(path))}, {Arg::AddKeyLine, s_key}});
        }

        // Processes that are no connection.
        for (int pid : {1, 0, -1, -100, 2147483647, int(getpid()), -2}) {
            addRow(QStringLiteral("kill %1").arg(pid),
                   Action::Sessions,
                   {{Arg::KillPid, pid}},
                   pid == 1 || pid == 0       ? QStringLiteral("=refused_to_end;%1").arg(pid)
                       : pid == int(getpid()) ? QStringLiteral("=not_connection")
                                              : QString());
        }
        addRow(QStringLiteral("kill the listening daemon"), Action::Sessions, {{Arg::KillPid, -1000}}); // replaced by its pid

        // journalctl arguments beyond the reader's (each one is proven in journalfiltertest).
        addRow(QStringLiteral("journal --file"), Action::Read, {{Arg::JournalArguments, s_journal + QStringList{QStringLiteral("--file=/etc/shadow")}}});
        addRow(QStringLiteral("journal without --boot"), Action::Read, {{Arg::JournalArguments, QVariant(s_journal.mid(0, 1) + s_journal.mid(2))}});
        addRow(QStringLiteral("journal empty"), Action::Read, {{Arg::JournalArguments, QStringList()}});

        for (const char *command : {"reload", "enable", "disable", "mask", "Start", "", "start; rm -rf /", "start ", "status"}) {
            addRow(QStringLiteral("service %1").arg(QLatin1String(command)), Action::Service, {{Arg::ServiceCommand, QLatin1String(command)}});
        }
        // Transactions: one bad change refuses all; countdowns out of range; tokens that are none.
        const QVariantMap five = {{QStringLiteral("MaxSessions"), QStringLiteral("7")},
                                  {QStringLiteral("Port"), QStringLiteral("2222")},
                                  {QStringLiteral("UseDNS"), true},
                                  {QStringLiteral("AllowUsers"), QStringLiteral("root")}};
        for (const auto &bad : QList<QPair<QString, QVariant>>{{QStringLiteral("PermitTunnel"), QStringLiteral("maybe")},
                                                               {QStringLiteral("ClientAliveInterval"), QStringLiteral("5x")},
                                                               {QStringLiteral("AddressFamily"), QStringLiteral("inet6")}}) {
            QVariantMap changes = five;
            changes.insert(bad.first, bad.second);
            if (bad.first == QLatin1String("AddressFamily")) {
                // Valid alone; sshd -t refuses it with the IPv4 address, after the main file and the linked drop-in were written.
                changes.insert(QStringLiteral("ListenAddress"), QStringList{QStringLiteral("127.0.0.1:22")});
                changes.insert(QStringLiteral("AuthorizedKeysFile"), QStringList{QStringLiteral(".ssh/keys")});
            }
            addRow(QStringLiteral("transaction with %1 %2").arg(bad.first, bad.second.toString().left(20)), Action::Configure, transaction(changes));
        }
        addRow(QStringLiteral("transaction with a client value a Host block overrides"),
               Action::Configure,
               {{Arg::TransactionType, 2},
                {Arg::TransactionChanges,
                 QVariantMap{{QStringLiteral("ServerAliveInterval"), QStringLiteral("30")}, {QStringLiteral("Port"), QStringLiteral("2222")}}}},
               QStringLiteral("=other_setting_wins;Port;effective_value"));
        addRow(QStringLiteral("transaction of nothing"), Action::Configure, transaction({}));
        QVariantMap many;
        for (int i = 0; i <= SSHSettings::Protocol::MaxReadKeywords; ++i) {
            many.insert(QStringLiteral("Port%1").arg(i), QStringLiteral("22"));
        }
        addRow(QStringLiteral("transaction of too many"), Action::Configure, transaction(many));
        for (const QVariant &seconds : {QVariant(0), QVariant(-1), QVariant(SSHSettings::Protocol::MaxRevertAfter + 1), QVariant(QStringLiteral("30"))}) {
            addRow(QStringLiteral("revert after %1").arg(seconds.toString()), Action::Configure, transaction(five, {{Arg::TransactionRevertAfter, seconds}}));
        }
        // $SSH_CONNECTION that is none, or a session without a dry run.
        for (const char *session : {"",
                                    "192.0.2.10 50022 192.0.2.1",
                                    "host 1 192.0.2.1 22",
                                    "192.0.2.10 0 192.0.2.1 22",
                                    "192.0.2.10 1 192.0.2.1 65536",
                                    "192.0.2.10  1 192.0.2.1 22",
                                    "192.0.2.10 1 192.0.2.1 22 x"}) {
            addRow(QStringLiteral("session %1").arg(QLatin1String(session)),
                   Action::Configure,
                   transaction(five, {{Arg::TransactionDryRun, true}, {Arg::TransactionSession, QLatin1String(session)}}));
        }
        addRow(QStringLiteral("session without a dry run"),
               Action::Configure,
               transaction(five, {{Arg::TransactionSession, QStringLiteral("192.0.2.10 1 192.0.2.1 22")}}));
        // Keywords to read back: none, too many, unknown, not a list, with a dry run; refused before anything is written.
        for (const QVariant &keywords : {QVariant(QStringList()),
                                         QVariant(repeatedList("Port", SSHSettings::Protocol::MaxReadKeywords + 1)),
                                         QVariant(QStringList{QStringLiteral("Port"), QStringLiteral("NoSuch")}),
                                         QVariant(QStringLiteral("Port"))}) {
            addRow(QStringLiteral("read back %1").arg(keywords.toStringList().join(QLatin1Char(' ')).left(20)),
                   Action::Configure,
                   transaction(five, {{Arg::TransactionReadKeywords, keywords}}));
        }
        addRow(QStringLiteral("read back with a dry run"),
               Action::Configure,
               transaction(five, {{Arg::TransactionDryRun, true}, {Arg::TransactionReadKeywords, QStringList{QStringLiteral("Port")}}}));
        // Bases that are none, or of files that are not those of the configuration now.
        const QString zeros = QString(64, QLatin1Char('0'));
        for (const QVariant &base : {QVariant(QString()),
                                     QVariant(zeros.toUpper().replace(0, 1, QLatin1Char('A'))),
                                     QVariant(zeros.left(63)),
                                     QVariant(zeros + QLatin1Char('\n')),
                                     QVariant(zeros.toLatin1()),
                                     QVariant(zeros)}) {
            addRow(QStringLiteral("base %1").arg(base.toString().left(8)), Action::Configure, transaction(five, {{Arg::TransactionBase, base}}));
        }
        addRow(QStringLiteral("base with a dry run"), Action::Configure, transaction(five, {{Arg::TransactionDryRun, true}, {Arg::TransactionBase, zeros}}));
        for (const QString &token : {QString(),
                                     QStringLiteral("../../../etc/ssh"),
                                     QStringLiteral("0123456789ABCDEF0123456789abcdef"),
                                     QStringLiteral("0123456789abcdef0123456789abcde"),
                                     QStringLiteral("0123456789abcdef0123456789abcdef0"),
                                     QStringLiteral("0123456789abcdef0123456789abcdef"),
                                     QStringLiteral("0123456789abcdef0123456789abcdef\n"),
                                     QStringLiteral("*")}) {
            const QString reason =
                SSHSettings::RequestNonce::isValid(token) ? QStringLiteral("=no_pending_change;") + token : QStringLiteral("=not_revert_token");
            addRow(QStringLiteral("confirm %1").arg(token.left(40)), Action::Configure, {{Arg::ConfirmToken, token}}, reason);
            addRow(QStringLiteral("revert %1").arg(token.left(40)), Action::Configure, {{Arg::RevertToken, token}}, reason);
        }
        addRow(QStringLiteral("read too many keywords"),
               Action::Read,
               {{Arg::ReadKeywords, repeatedList("Port", SSHSettings::Protocol::MaxReadKeywords + 1)}, {Arg::ReadType, 1}},
               QStringLiteral("=keyword_count;check_options;%1").arg(SSHSettings::Protocol::MaxReadKeywords));
        // Who gets what: each argument is what it says, nothing sshd -C would read as more than one part.
        const QString longName = QString(QLatin1Char('a')).repeated(254);
        const QList<QPair<QVariantMap, QString>> connections = {
            {{{Arg::EffectiveUser, QStringLiteral("-root")}}, QStringLiteral("=not_user_name;-root")},
            {{{Arg::EffectiveUser, QStringLiteral("root,addr=10.0.0.1")}}, QStringLiteral("=not_user_name;root,addr=10.0.0.1")},
            {{{Arg::EffectiveUser, longName.left(33)}}, QStringLiteral("=not_user_name")},
            {{{Arg::EffectiveUser, QStringLiteral("r\u00f6ot")}}, QStringLiteral("=not_user_name")},
            {{{Arg::EffectiveAddress, QStringLiteral("192.0.2.300")}}, QStringLiteral("=not_ip_address;effective_address;192.0.2.300")},
            {{{Arg::EffectiveAddress, QStringLiteral("192.0.2.0/24")}}, QStringLiteral("=not_ip_address;effective_address")},
            {{{Arg::EffectiveAddress, QStringLiteral("fe80::1%eth0")}}, QStringLiteral("=not_ip_address;effective_address")},
            {{{Arg::EffectiveAddress, QStringLiteral("example.org")}}, QStringLiteral("=not_ip_address;effective_address")},
            {{{Arg::EffectiveLocalAddress, QStringLiteral("localhost")}}, QStringLiteral("=not_ip_address;effective_local_address;localhost")},
            {{{Arg::EffectiveHost, QStringLiteral("a=b")}}, QStringLiteral("=not_host_name;a=b")},
            {{{Arg::EffectiveHost, QStringLiteral("a b")}}, QStringLiteral("=not_host_name;a b")},
            {{{Arg::EffectiveHost, longName}}, QStringLiteral("=not_host_name")},
            {{{Arg::EffectiveHost, QString()}}, QStringLiteral("=bad_argument;effective_host")},
            {{{Arg::EffectiveLocalPort, 0}}, QStringLiteral("=not_port;effective_local_port;0")},
            {{{Arg::EffectiveLocalPort, 65536}}, QStringLiteral("=not_port;effective_local_port;65536")},
            {{{Arg::ReadType, 2}}, QStringLiteral("=bad_argument;type_id")},
            {{{Arg::ReadKeywords, QStringList{QStringLiteral("Port")}}}, QStringLiteral("=mixed_request")},
        };
        for (const auto &[changed, reason] : connections) {
            addRow(QStringLiteral("effective %1").arg(changed.first().toString().left(40)), Action::Read, effective(changed), reason);
        }
        addRow(QStringLiteral("read no keyword"), Action::Read, {{Arg::ReadKeywords, QStringList()}, {Arg::ReadType, 1}});
        addRow(QStringLiteral("restore of an invalid backup"),
               Action::Restore,
               {{Arg::RestoreType, 1}, {Arg::RestoreFromBackup, true}},
               QStringLiteral("=restored_invalid"));
    }

    // Links, devices, files of others, secrets, a symlinked drop-in, and a backup set
    // and sshd_config.bak that must survive every refusal.
    static void prepare(TestSandbox &sandbox)
    {
        const auto link = [&sandbox](const char *target, const char *name) {
            QVERIFY(QFile::link(sandbox.path(QLatin1String(target)), sandbox.path(QLatin1String(name))));
        };
        const auto file = [&sandbox](const char *name, const QByteArray &contents, mode_t mode, uid_t owner = 0) {
            sandbox.write(QLatin1String(name), contents);
            const QByteArray path = QFile::encodeName(sandbox.path(QLatin1String(name)));
            QVERIFY(::chmod(path.constData(), mode) == 0 && ::chown(path.constData(), owner, owner) == 0);
        };
        link("etc/banners/issue", "etc/banners/link");
        link("home/tester/.ssh/authorized_keys", "home/tester/.ssh/authorized_keys-link");
        link("home", "etc/linkdir");
        link("home", "linked");
        QVERIFY(::mkfifo(QFile::encodeName(sandbox.path(QStringLiteral("etc/banners/fifo"))).constData(), 0644) == 0);
        file("etc/passwd", "root:x:0:0:root:/root:/bin/bash\n", 0644);
        file("etc/profile", "PATH=/usr/bin\n", 0644);
        file("etc/shadow", "root:*:19000::::::\n", 0640);
        file("etc/not-roots-banner", "Hello\n", 0644, 65534);
        file("keys/private-banner", "-----BEGIN OPENSSH PRIVATE KEY-----\n", 0644);
        file("etc/ssh/ssh_host_ed25519_key", sandbox.read(QStringLiteral("keys/host_ed25519_key")), 0600);
        file("home/other/.ssh/authorized_keys", "", 0600, TestSandbox::OtherUid);
        QDir().mkpath(sandbox.path(QStringLiteral("shared/tester")));
        QVERIFY(::chown(QFile::encodeName(sandbox.path(QStringLiteral("shared"))).constData(), TestSandbox::OtherUid, TestSandbox::OtherUid) == 0);
        sandbox.write(QStringLiteral("keys/20-real.conf"),
                      "AuthorizedKeysFile .ssh/authorized_keys " + QFile::encodeName(sandbox.root()) + "/shared/%u/keys " + QFile::encodeName(sandbox.root())
                          + "/linked/%u\n");
        link("keys/20-real.conf", "etc/ssh/sshd_config.d/20-link.conf");
        sandbox.write(QStringLiteral("etc/ssh/ssh_config.d/10.conf"), "Host *\n  Port 2200\n");
        sandbox.write(QStringLiteral("etc/ssh/sshd_config.bak"), "# the last working configuration\n");
        QDir().mkpath(sandbox.paths.backupDir + QLatin1String("/server"));
        sandbox.write(QStringLiteral("var/backups/ssh-settings/server/sshd_config"), "Port 0\n");
        sandbox.write(QStringLiteral("var/backups/ssh-settings/server/manifest"),
                      "644 0 0 sshd_config " + QFile::encodeName(sandbox.paths.serverConfig) + '\n');
    }

    // A process named sshd: the listening daemon (recorded in the pid file) or a connection.
    static void startSshd(const TestSandbox &sandbox, QProcess &process, bool listening)
    {
        const QString fake = sandbox.path(QStringLiteral("sshd"));
        QVERIFY(QFile::exists(fake) || QFile::copy(QStringLiteral("/bin/sleep"), fake));
        QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        process.start(fake, {QStringLiteral("60")});
        QVERIFY(process.waitForStarted());
        if (listening) {
            sandbox.write(QStringLiteral("run/sshd.pid"), QByteArray::number(process.processId()) + '\n');
        }
    }

    static QVariantMap concrete(const TestSandbox &sandbox, const QVariantMap &arguments, int listener = 0, int connection = 0)
    {
        QVariantMap result;
        for (auto it = arguments.cbegin(); it != arguments.cend(); ++it) {
            QVariant value = it.value();
            if (value.userType() == QMetaType::QString) {
                value = value.toString().replace(QLatin1String("@ROOT@"), sandbox.root()).replace(QLatin1String("@KEY@"), sandbox.publicKey());
            } else if (it.key() == Arg::KillPid && value == QVariant(-1000)) {
                value = listener;
            } else if (it.key() == Arg::KillPid && value == QVariant(-2000)) {
                value = connection;
            }
            result.insert(it.key(), value);
        }
        return result;
    }

    void refused()
    {
        QFETCH(RequestDispatch::Action, action);
        QFETCH(QVariantMap, arguments);
        QFETCH(QString, reason);

        TestSandbox sandbox;
        QVERIFY(sandbox.isValid());
        prepare(sandbox);
        // Programs that must never run for a refused request.
        sandbox.paths.journalctl = QStringLiteral("/bin/false");
        sandbox.paths.systemctl = QStringLiteral("/bin/false");
        sandbox.paths.initScript = QStringLiteral("/bin/false");

        QProcess listener;
        startSshd(sandbox, listener, true);
        const auto before = sandbox.snapshot();
        Engine engine(sandbox.paths);
        const Reply reply = RequestDispatch::dispatch(engine, action, concrete(sandbox, arguments, int(listener.processId())), ::geteuid());
        QVERIFY2(!reply.ok, "accepted");
        QVERIFY(!reply.error.isEmpty());
        QVERIFY2(!reply.error.contains(QLatin1Char('\n')), qPrintable(reply.error));
        // Every refusal is a code of the table and its arguments; the tool's English and the page's words come from them.
        const Refusal refusal = reply.refusal();
        QVERIFY2(SSHSettings::Refusals::find(refusal.code), qPrintable(refusal.code));
        QCOMPARE(refusal.text(), reply.error);
        if (reason.startsWith(QLatin1Char('='))) {
            const QStringList expected = reason.mid(1).replace(QLatin1String("@ROOT@"), sandbox.root()).split(QLatin1Char(';'));
            QCOMPARE(refusal.code, expected.first());
            QCOMPARE(refusal.arguments.mid(0, expected.size() - 1), expected.mid(1));
        } else {
            QVERIFY2(reply.error.contains(reason), qPrintable(reply.error));
        }
        // Through KAuth, which drops a refusal's data: the code rides on the description, and the page words it (English here).
        SSHSettings::ActionResult result;
        result.errorText = SSHSettings::Refusals::withCode(reply.error, refusal.code, refusal.arguments);
        QVERIFY(SSHSettings::Refusals::take(&result.errorText,
                                            &result.data,
                                            SSHSettings::Protocol::Reply::RefusalCode,
                                            SSHSettings::Protocol::Reply::RefusalArguments));
        QCOMPARE(result.errorText, reply.error);
        QCOMPARE(SSHSettings::failureReason(result), reply.error);
        // A code this page does not know (a newer helper's): the helper's English text.
        result.data.insert(SSHSettings::Protocol::Reply::RefusalCode, QStringLiteral("code_of_a_newer_helper"));
        QCOMPARE(SSHSettings::failureReason(result), reply.error);
        QCOMPARE(sandbox.snapshot(), before);
        QCOMPARE(listener.state(), QProcess::Running);
        listener.kill();
        listener.waitForFinished();
    }

    void baselinesAreAccepted()
    {
        // The rows above fail because of what was changed, not because the
        // starting requests were wrong already.
        TestSandbox sandbox;
        prepare(sandbox);
        sandbox.paths.journalctl = QStringLiteral("/bin/true");
        sandbox.paths.initScript = QStringLiteral("/bin/true");
        sandbox.paths.systemctl = QStringLiteral("/bin/true");
        QProcess listener;
        QProcess connection;
        startSshd(sandbox, listener, true);
        startSshd(sandbox, connection, false);
        Engine engine(sandbox.paths);
        for (const Request &request : baselines()) {
            const QVariantMap arguments = concrete(sandbox, request.arguments, int(listener.processId()), int(connection.processId()));
            const Reply reply = RequestDispatch::dispatch(engine, request.action, arguments, ::geteuid());
            QVERIFY2(reply.ok, qPrintable(request.arguments.firstKey() + QLatin1String(": ") + reply.error));
        }
        QVERIFY(connection.waitForFinished(5000));
        QCOMPARE(connection.exitStatus(), QProcess::CrashExit);
        QCOMPARE(listener.state(), QProcess::Running);
        listener.kill();
        listener.waitForFinished();
    }

    // The tool runs sshd as it is: the configuration names its host key and the key files. @ROOT@ and @KEY@ of
    // @p arguments replaced; the tree's root.
    static QByteArray prepareTree(TestSandbox &sandbox, QStringList *arguments)
    {
        const QByteArray root = QFile::encodeName(sandbox.root());
        sandbox.write(QStringLiteral("etc/ssh/sshd_config"),
                      "HostKey " + root + "/keys/host_ed25519_key\nAuthorizedKeysFile " + root + "/keys/%u\n"
                          + sandbox.read(QStringLiteral("etc/ssh/sshd_config")));
        sandbox.write(QStringLiteral("usr/share/openssh/sshd_config"), "HostKey " + root + "/keys/host_ed25519_key\n");
        QDir().mkpath(sandbox.path(QStringLiteral("etc/init.d")));
        sandbox.write(QStringLiteral("etc/init.d/ssh"), "#!/bin/sh\necho \"$@\" >> " + root + "/calls\n[ \"$1\" != status ] || exit 3\n");
        QFile::setPermissions(sandbox.path(QStringLiteral("etc/init.d/ssh")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        for (QString &argument : *arguments) {
            argument.replace(QLatin1String("@ROOT@"), sandbox.root()).replace(QLatin1String("@KEY@"), sandbox.publicKey());
        }
        return root;
    }

    // --root DIR, unless the arguments work on one file with --config. First "@SSHD@": the tool runs below a shell named
    // sshd-session, as in a login; then "@LOGIN@": that shell has the login's SSH_CONNECTION, the tool's own environment not.
    static void runTool(const TestSandbox &sandbox, QStringList arguments, const QByteArray &input, QProcess *process)
    {
        const bool belowSshd = arguments.value(0) == QLatin1String("@SSHD@");
        const bool login = belowSshd && arguments.value(1) == QLatin1String("@LOGIN@");
        arguments = arguments.mid(int(belowSshd) + int(login));
        // The process name is the name the shell is started by; neither shell hands itself over to the next.
        const QString sshd = sandbox.path(QStringLiteral("sshd-session"));
        QVERIFY(!belowSshd || QFile::exists(sshd) || QFile::link(QStringLiteral("/bin/sh"), sshd));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("SSH_CONNECTION"));
        process->setProcessEnvironment(environment);
        const QStringList tree = arguments.contains(QStringLiteral("--config")) ? QStringList() : QStringList{QStringLiteral("--root"), sandbox.root()};
        if (belowSshd) {
            const QString shell = QLatin1String(login ? "SSH_CONNECTION='192.0.2.7 50022 192.0.2.5 22' " : "")
                + QLatin1String("sh -c 'env -u SSH_CONNECTION \"$0\" \"$@\"; exit $?' \"$@\"; exit $?");
            process->start(sshd,
                           QStringList{QStringLiteral("-c"), shell, QStringLiteral("sshd-session"), QStringLiteral(SSH_SETTINGS_TOOL)} + tree + arguments);
        } else {
            process->start(QStringLiteral(SSH_SETTINGS_TOOL), tree + arguments);
        }
        process->write(input);
        process->closeWriteChannel();
        QVERIFY(process->waitForFinished(30000));
    }

    void tool_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("changed"); ///< files that must differ afterwards; every other one stays

        const auto row =
            [](const char *name, const QString &arguments, const QByteArray &input, int exitCode, const QByteArray &output, const QStringList &changed = {}) {
                QTest::newRow(name) << arguments.split(QLatin1Char('|')) << input << exitCode << output << changed;
            };
        const QString config = QStringLiteral("/etc/ssh/sshd_config");
        row("help names the action",
            QStringLiteral("--help"),
            {},
            0,
            "keys add|remove [--user USER] FILE LINE\n      Add or remove one line of a user's authorized_keys file.\n"
            "      Action: org.kde.kcontrol.kcmsshsettings.userfiles\n");
        row("version", QStringLiteral("--version"), {}, 0, "ssh-settings-tool 1.");
        row("unknown command", QStringLiteral("frobnicate"), {}, 2, "Commands:");
        row("option of another command", QStringLiteral("get|--dry-run|Port"), {}, 2, "usage: ssh-settings-tool get");
        row("get", QStringLiteral("get|Port|ListenAddress"), {}, 0, "port \"22\"\nlistenaddress [\"[::]:22\",\"0.0.0.0:22\"]\n");
        row("effective",
            QStringLiteral("effective|--user|root|--address|192.0.2.1|Port|maxsessions"),
            {},
            0,
            "port 22\nmaxsessions 10\napplied: no Match block\nconnection: user=root,addr=192.0.2.1,host=192.0.2.1,laddr=127.0.0.1,lport=22 (assumed: host, "
            "laddr, lport)\nverdict: ");
        row("effective in a block",
            QStringLiteral("effective|--user|anoncvs|--address|2001:db8::1|--lport|22|--origin|X11Forwarding"),
            {},
            0,
            "x11forwarding no @ROOT@/etc/ssh/sshd_config:15 (Match User anoncvs)\napplied: Match User anoncvs at @ROOT@/etc/ssh/sshd_config:14\n"
            "connection: user=anoncvs,addr=2001:db8::1,host=2001:db8::1,laddr=::1,lport=22 (assumed: host, laddr)\n");
        row("effective without an address", QStringLiteral("effective|--user|root"), {}, 2, "usage: ssh-settings-tool effective");
        row("effective of an odd port", QStringLiteral("effective|--user|root|--address|192.0.2.1|--lport|ssh"), {}, 1, "--lport: \"ssh\" is not a port");
        row("effective of the client", QStringLiteral("effective|--client|--user|root|--address|192.0.2.1"), {}, 1, "must be 1 (server)");
        row("dry run", QStringLiteral("set|--dry-run|MaxSessions|4"), {}, 0, "+MaxSessions 4\n");
        row("set", QStringLiteral("set|MaxSessions|4"), {}, 0, "", {config, config + QLatin1String(".bak")});
        row("set several",
            QStringLiteral("set|MaxSessions|7|ListenAddress|127.0.0.1:22|[::1]:22|Port|2222"),
            {},
            0,
            "",
            {config, config + QLatin1String(".bak")});
        // The request goes through the dispatch of the command's action: what the helper refuses, the tool refuses.
        row("get too many keywords",
            QStringLiteral("get|") + QStringLiteral("Port|").repeated(SSHSettings::Protocol::MaxReadKeywords) + QStringLiteral("Port"),
            {},
            1,
            QStringLiteral("check_options must name 1 to %1 keywords").arg(SSHSettings::Protocol::MaxReadKeywords).toUtf8());
        row("revert after more than a day", QStringLiteral("set|--revert-after|86401|MaxSessions|4"), {}, 1, "must be 1 to 86400 seconds");
        row("kill in a tree", QStringLiteral("kill|4242"), {}, 1, "kill acts on the system's sshd");
        row("set twice", QStringLiteral("set|Port|2222|MaxSessions|4|Port|2200"), {}, 1, "Port is changed twice");
        row("set without a value", QStringLiteral("set|Port|MaxSessions|4"), {}, 1, "Port has no value");
        row("get with origins",
            QStringLiteral("get|--origin|Port|X11Forwarding"),
            {},
            0,
            "port \"22\" default\nx11forwarding \"yes\" @ROOT@/etc/ssh/sshd_config:");
        row("revert an unknown token", QStringLiteral("revert|0123456789abcdef0123456789abcdef"), {}, 1, "no change is waiting");
        row("revert a token and --expired", QStringLiteral("revert|--expired|0123456789abcdef0123456789abcdef"), {}, 2, "revert TOKEN | --expired");
        row("revert nothing expired", QStringLiteral("revert|--expired"), {}, 0, "");
        row("nothing pending", QStringLiteral("pending|--client"), {}, 0, "");
        row("newline refused", QStringLiteral("set|Port|22\nPermitRootLogin yes"), {}, 1, "ssh-settings-tool: Port:");
        row("match list", QStringLiteral("match|list"), {}, 0, "1\tUser anoncvs\t@ROOT@/etc/ssh/sshd_config:14\t2\n");
        row("match add", QStringLiteral("match|add|Group|root"), {}, 0, "2\n", {config, config + QLatin1String(".bak")});
        row("match add dry run", QStringLiteral("match|add|--dry-run|address|192.0.2.0/24"), {}, 0, "+Match Address 192.0.2.0/24\n");
        row("match set", QStringLiteral("match|set|1|AllowTcpForwarding|no|PermitTTY|yes"), {}, 0, "", {config, config + QLatin1String(".bak")});
        row("match set outside the table's blocks", QStringLiteral("match|set|1|Port|2222"), {}, 1, "Port is not allowed inside a block");
        row("match move up the first", QStringLiteral("match|move|1|up"), {}, 1, "block 1 is the first of its file");
        row("match move sideways", QStringLiteral("match|move|1|left"), {}, 2, "usage: ssh-settings-tool match");
        row("match exec", QStringLiteral("match|add|--client|Match|exec|true"), {}, 1, "a block may not run a command");
        row("audit", QStringLiteral("audit"), {}, 3, "max-auth-tries\twarn\tMaxAuthTries\t6\t4\tdefault\n");
        row("audit fix all dry run", QStringLiteral("audit|--fix-all|--dry-run"), {}, 0, "+MaxAuthTries 4\n");
        row("audit fix",
            QStringLiteral("audit|--fix|max-auth-tries|x11-forwarding"),
            {},
            0,
            "fixed max-auth-tries x11-forwarding\n",
            {config, config + QLatin1String(".bak")});
        // @SSHD@: below a process named sshd-session, through a shell whose environment holds $SSH_CONNECTION with
        // @LOGIN@, while the tool's own has none, as sudo starts it.
        const QByteArray unknown = "this runs in an SSH login whose connection is not known";
        row("audit fix below sshd, login unknown", QStringLiteral("@SSHD@|audit|--fix-all|--dry-run"), {}, 1, unknown);
        row("audit fix below sshd, unreviewed", QStringLiteral("@SSHD@|audit|--fix-all|--dry-run|--no-session-review"), {}, 0, "+MaxAuthTries 4\n");
        row("audit fix below sshd, the login's connection", QStringLiteral("@SSHD@|@LOGIN@|audit|--fix-all|--dry-run"), {}, 0, "+MaxAuthTries 4\n");
        row("dry run below sshd, login unknown", QStringLiteral("@SSHD@|set|--dry-run|MaxSessions|4"), {}, 0, "no lockout warnings");
        row("audit without a fix, unreviewed", QStringLiteral("audit|--no-session-review"), {}, 2, "usage: ssh-settings-tool audit");
        row("audit fix without ids", QStringLiteral("audit|--fix"), {}, 2, "usage: ssh-settings-tool audit");
        row("audit fix of no check", QStringLiteral("audit|--fix|no-such-check"), {}, 1, "audit_fix");
        row("audit of the client", QStringLiteral("audit|--client"), {}, 2, "usage: ssh-settings-tool audit");
        row("audit change option without a fix", QStringLiteral("audit|--restart"), {}, 2, "usage: ssh-settings-tool audit");
        row("restore without a backup", QStringLiteral("restore|--backup"), {}, 1, "there is no backup");
        row("restore the default", QStringLiteral("restore|--default"), {}, 0, "The replaced configuration is kept in", {config});
        row("restore needs a source", QStringLiteral("restore"), {}, 2, "usage: ssh-settings-tool restore");
        row("banner", QStringLiteral("banner|write|@ROOT@/etc/issue.net"), "Authorised use only\n", 0, "", {QStringLiteral("/etc/issue.net")});
        row("banner over the configuration", QStringLiteral("banner|write|@ROOT@/etc/ssh/sshd_config"), "x\n", 1, "part of the SSH configuration");
        row("add key", QStringLiteral("keys|add|--user|root|@ROOT@/keys/root|@KEY@"), {}, 0, "", {QStringLiteral("/keys/root")});
        row("key file of nobody", QStringLiteral("keys|add|--user|root|@ROOT@/keys/nobody|@KEY@"), {}, 1, "is not an authorized_keys file of root");
        row("remove missing key file", QStringLiteral("keys|remove|@ROOT@/keys/root|@KEY@"), {}, 1, "does not exist");
        // The tree's etc/init.d/ssh records every run in /calls: it never runs. Status reports the system's sshd.
        row("service status", QStringLiteral("service|status"), {}, -1, "");
        const QByteArray system = "service commands act on the system's sshd; not with --root or --config";
        for (const char *command : {"service|start",
                                    "service|stop",
                                    "service|restart",
                                    "set|--restart|MaxSessions|4",
                                    "--config|@ROOT@/etc/ssh/sshd_config|service|restart",
                                    "--config|@ROOT@/etc/ssh/sshd_config|set|--restart|MaxSessions|4"}) {
            row(command, QLatin1String(command), {}, 1, system);
        }
        row("service reload", QStringLiteral("service|reload"), {}, 1, "unknown service command");
        // Journal input: nothing that reads as an entry is an error, a journal without sshd an empty boot.
        const QByteArray line = "2024-05-01T10:00:00.000000+0000 host sshd[123]: Accepted password for alice from 192.0.2.1 port 5000 ssh2\n";
        row("journal input", QStringLiteral("connections|--input|-"), line, 0, "alice\t192.0.2.1\t5000\tpassword\t0\t2024-05-01T10:00:00Z\t-\n");
        row("journal without sshd", QStringLiteral("attempts|--input|-"), "2024-05-01T10:00:00+00:00 host kernel: up\n", 0, "");
        row("no journal entries", QStringLiteral("connections|--input|-"), "hello\nsshd[1]: Accepted password for x\n", 1, "no journal entries in -");
        row("empty journal input", QStringLiteral("attempts|--input|-"), "", 1, "no journal entries in -");
    }

    void tool()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QFETCH(QStringList, changed);
        TestSandbox sandbox;
        const QByteArray root = prepareTree(sandbox, &arguments);
        const auto before = sandbox.snapshot();
        QProcess process;
        runTool(sandbox, arguments, input, &process);
        const QByteArray text = process.readAllStandardOutput() + process.readAllStandardError();
        if (exitCode >= 0) {
            QCOMPARE(process.exitCode(), exitCode);
        }
        QVERIFY2(text.contains(output.replace("@ROOT@", root)), text.constData());
        const auto after = sandbox.snapshot();
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QVERIFY2((after.value(it.key()) != it.value()) == changed.contains(it.key()), qPrintable(it.key()));
        }
        for (const QString &file : std::as_const(changed)) {
            QVERIFY2(after.contains(file) && after.value(file) != before.value(file), qPrintable(file));
        }
    }

    // --json: one document on standard output, for a change the same keys whatever the command.
    void toolJson_data()
    {
        QTest::addColumn<QStringList>("arguments"); ///< --json added
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("runs"); ///< the command runs this often; the last run's document is checked
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("keys"); ///< among the document's keys
        QTest::addColumn<int>("changed"); ///< -1: no change; else its "changed", and when false nothing was written
        QTest::addColumn<QStringList>("diff"); ///< the files of its "diff"
        QTest::addColumn<QByteArray>("warning"); ///< in its "warnings" (empty: there is none)

        const QStringList change = {QStringLiteral("changed"), QStringLiteral("diff"), QStringLiteral("restarted"), QStringLiteral("warnings")};
        const QStringList config = {QStringLiteral("etc/ssh/sshd_config")};
        const QStringList moduli = {QStringLiteral("etc/ssh/moduli")};
        const auto row = [](const char *name,
                            const QString &arguments,
                            int runs,
                            int exitCode,
                            const QStringList &keys,
                            int changed = -1,
                            const QStringList &diff = {},
                            const QByteArray &input = {},
                            const QByteArray &warning = {}) {
            QTest::newRow(name) << arguments.split(QLatin1Char('|')) << input << runs << exitCode << keys << changed << diff << warning;
        };
        row("get", QStringLiteral("get|Port|ListenAddress"), 1, 0, {QStringLiteral("values"), QStringLiteral("origins")});
        row("keywords", QStringLiteral("keywords|--client"), 1, 0, {QStringLiteral("keywords")});
        row("match list", QStringLiteral("match|list"), 1, 0, {QStringLiteral("blocks")});
        row("effective",
            QStringLiteral("effective|--user|root|--address|192.0.2.1|Port"),
            1,
            0,
            {QStringLiteral("values"), QStringLiteral("origins"), QStringLiteral("applied_blocks"), QStringLiteral("connection"), QStringLiteral("verdict")});
        row("audit", QStringLiteral("audit"), 1, 3, {QStringLiteral("findings")});
        row("pending", QStringLiteral("pending"), 1, 0, {QStringLiteral("pending")});
        const QByteArray line = "2024-05-01T10:00:00.000000+0000 host sshd[123]: Accepted password for alice from 192.0.2.1 port 5000 ssh2\n";
        row("connections", QStringLiteral("connections|--input|-"), 1, 0, {QStringLiteral("connections")}, -1, {}, line);
        row("attempts", QStringLiteral("attempts|--input|-"), 1, 0, {QStringLiteral("attempts")}, -1, {}, line);
        row("host keys", QStringLiteral("hostkeys|list"), 1, 0, {QStringLiteral("host_keys")});
        row("set", QStringLiteral("set|MaxSessions|4"), 1, 0, change, 1, config);
        // The value is in force after the first run: the second writes nothing and says so.
        row("set again", QStringLiteral("set|MaxSessions|4|X11Forwarding|no"), 2, 0, change, 0);
        row("dry run", QStringLiteral("set|--dry-run|MaxSessions|4"), 1, 0, change, 1, config);
        row("dry run of what is in force", QStringLiteral("set|--dry-run|X11Forwarding|yes"), 1, 0, change, 0);
        row("unset again", QStringLiteral("unset|X11Forwarding"), 2, 0, change, 0);
        row("armed, nothing to change", QStringLiteral("set|--revert-after|1|X11Forwarding|yes"), 1, 0, change, 0, {}, {}, "nothing to revert");
        row("match set", QStringLiteral("match|set|1|AllowTcpForwarding|no"), 1, 0, change, 1, config);
        row("match add", QStringLiteral("match|add|Group|root"), 1, 0, change + QStringList{QStringLiteral("block_index")}, 1, config);
        row("audit fix", QStringLiteral("audit|--fix-all|--dry-run"), 1, 0, change + QStringList{QStringLiteral("audit_fixed")}, 1, moduli + config);
        // A file the configuration's diff does not show is a change all the same.
        row("moduli fixed alone", QStringLiteral("audit|--fix|moduli-weak"), 1, 0, change + QStringList{QStringLiteral("files_changed")}, 1);
        row("new host key",
            QStringLiteral("hostkeys|generate|ed25519|--dry-run"),
            1,
            0,
            change + QStringList{QStringLiteral("new_host_key")},
            1,
            config,
            {},
            "clients will see a new host key");
        row("refused by the engine", QStringLiteral("set|--revert-after|86401|MaxSessions|4"), 1, 1, {QStringLiteral("error"), QStringLiteral("code")});
        row("usage", QStringLiteral("set|MaxSessions"), 1, 2, {QStringLiteral("error"), QStringLiteral("code")});
    }

    void toolJson()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(int, runs);
        QFETCH(int, exitCode);
        QFETCH(QStringList, keys);
        QFETCH(int, changed);
        QFETCH(QStringList, diff);
        QFETCH(QByteArray, warning);
        TestSandbox sandbox;
        prepareTree(sandbox, &arguments);
        // One weak group and one strong one.
        sandbox.write(QStringLiteral("etc/ssh/moduli"), "20240101000000 2 6 100 2047 2 D5\n20240101000000 2 6 100 3071 2 E7\n");
        QProcess process;
        auto before = sandbox.snapshot();
        for (int run = 0; run < runs; ++run) {
            before = sandbox.snapshot();
            runTool(sandbox, arguments + QStringList{QStringLiteral("--json")}, input, &process);
        }
        QVERIFY2(process.exitCode() == exitCode, process.readAllStandardError().constData());
        QJsonParseError error;
        const QJsonObject document = QJsonDocument::fromJson(process.readAllStandardOutput(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        for (const QString &key : std::as_const(keys)) {
            QVERIFY2(document.contains(key), qPrintable(key));
        }
        if (changed < 0) {
            QVERIFY(!document.contains(QStringLiteral("changed")));
            return;
        }
        QCOMPARE(document.value(QStringLiteral("changed")).toBool(), changed == 1);
        QCOMPARE(document.contains(QStringLiteral("token")), arguments.contains(QStringLiteral("--revert-after")) && changed == 1);
        const QJsonObject diffs = document.value(QStringLiteral("diff")).toObject();
        QStringList files;
        for (const QString &file : diff) {
            files.append(sandbox.path(file));
            QVERIFY2(diffs.value(files.constLast()).toString().contains(QLatin1String("\n+")), qPrintable(file));
        }
        QCOMPARE(diffs.keys(), files);
        const QStringList warnings = document.value(QStringLiteral("warnings")).toVariant().toStringList();
        QVERIFY2(warning.isEmpty() ? warnings.isEmpty() : warnings.join(QLatin1Char('\n')).contains(QLatin1String(warning)),
                 qPrintable(warnings.join(QLatin1Char('\n'))));
        // Nothing changed, or only looked at: no file written; changed: some file written.
        const bool dryRun = arguments.contains(QStringLiteral("--dry-run"));
        QCOMPARE(sandbox.snapshot() == before, changed == 0 || dryRun);
    }
};

QTEST_GUILESS_MAIN(HostileInputTest)
#include "hostileinputtest.moc"
