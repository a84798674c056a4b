/*
 * Holds fixed word lists in five languages, plus other pools that a vault draws names and text
 * from, each stored as a constexpr array of string_view at namespace scope. The accessor functions
 * return spans over these arrays. The per-language accessors switch on Language and fall back to
 * the English pool for any value outside the enum. vault_plan takes title words, people, folder
 * names and top folder names from here. The pools mix scripts, letter case and characters built
 * from several code points.
 */
#include "gen_vault/word_pools.hpp"

#include <array>

namespace brelto::gen_vault {

namespace {

using std::string_view_literals::operator""sv;

// The sv suffix makes std::array deduce string_view elements. With plain literals it would deduce
// const char*, and the accessors could not return span<const string_view> over the array. Entries
// are lower-case function words, nouns, adverbs, adjectives and verbs; make_title draws from here
// for "Notes on ..." and for the text after a colon.
constexpr std::array kEnglishWords{
    "the"sv,      "a"sv,         "of"sv,       "and"sv,       "to"sv,          "in"sv,
    "is"sv,       "for"sv,       "that"sv,     "with"sv,      "on"sv,          "as"sv,
    "it"sv,       "by"sv,        "this"sv,     "from"sv,      "at"sv,          "we"sv,
    "be"sv,       "are"sv,       "was"sv,      "not"sv,       "but"sv,         "or"sv,
    "have"sv,     "can"sv,       "will"sv,     "should"sv,    "could"sv,       "would"sv,
    "must"sv,     "may"sv,       "our"sv,      "their"sv,     "its"sv,         "into"sv,
    "after"sv,    "before"sv,    "during"sv,   "between"sv,   "project"sv,     "meeting"sv,
    "budget"sv,   "review"sv,    "draft"sv,    "plan"sv,      "idea"sv,        "question"sv,
    "answer"sv,   "result"sv,    "problem"sv,  "solution"sv,  "system"sv,      "design"sv,
    "note"sv,     "team"sv,      "client"sv,   "deadline"sv,  "schedule"sv,    "summary"sv,
    "decision"sv, "risk"sv,      "estimate"sv, "feature"sv,   "release"sv,     "version"sv,
    "change"sv,   "report"sv,    "research"sv, "paper"sv,     "book"sv,        "chapter"sv,
    "argument"sv, "evidence"sv,  "source"sv,   "quote"sv,     "method"sv,      "experiment"sv,
    "data"sv,     "sample"sv,    "model"sv,    "theory"sv,    "practice"sv,    "habit"sv,
    "garden"sv,   "kitchen"sv,   "recipe"sv,   "travel"sv,    "train"sv,       "city"sv,
    "river"sv,    "mountain"sv,  "weather"sv,  "morning"sv,   "evening"sv,     "week"sv,
    "month"sv,    "year"sv,      "quickly"sv,  "slowly"sv,    "carefully"sv,   "probably"sv,
    "clearly"sv,  "rarely"sv,    "often"sv,    "again"sv,     "together"sv,    "important"sv,
    "simple"sv,   "complex"sv,   "early"sv,    "late"sv,      "small"sv,       "large"sv,
    "new"sv,      "old"sv,       "open"sv,     "closed"sv,    "public"sv,      "private"sv,
    "careful"sv,  "useful"sv,    "strange"sv,  "familiar"sv,  "distributed"sv, "local"sv,
    "remote"sv,   "shared"sv,    "personal"sv, "write"sv,     "read"sv,        "build"sv,
    "test"sv,     "measure"sv,   "compare"sv,  "explain"sv,   "discuss"sv,     "decide"sv,
    "follow"sv,   "improve"sv,   "remove"sv,   "keep"sv,      "move"sv,        "start"sv,
    "finish"sv,   "learn"sv,     "teach"sv,    "remember"sv,  "forget"sv,      "notice"sv,
    "connect"sv,  "link"sv,      "index"sv,    "search"sv,    "archive"sv,     "folder"sv,
    "file"sv,     "page"sv,      "outline"sv,  "list"sv,      "table"sv,       "graph"sv,
    "network"sv,  "server"sv,    "cache"sv,    "query"sv,     "latency"sv,     "throughput"sv,
    "memory"sv,   "storage"sv,   "backup"sv,   "sync"sv,      "conflict"sv,    "history"sv,
    "future"sv,   "context"sv,   "detail"sv,   "example"sv,   "pattern"sv,     "principle"sv,
    "goal"sv,     "milestone"sv, "feedback"sv, "interview"sv, "customer"sv,    "invoice"sv,
    "contract"sv, "policy"sv,    "workshop"sv, "lecture"sv,   "seminar"sv,     "course"sv,
    "exam"sv,     "thesis"sv,    "journal"sv,  "diary"sv,     "letter"sv,      "email"sv,
    "phone"sv,    "call"sv,      "coffee"sv,   "tea"sv,       "lunch"sv,       "dinner"sv,
    "walk"sv,     "run"sv,       "sleep"sv,    "music"sv,     "film"sv,        "photo"sv,
    "camera"sv,   "map"sv,       "street"sv};

// Whole words of one to four Han characters with no spaces inside, which ASCII-only lowercasing
// leaves unchanged.
constexpr std::array kChineseWords{
    "我们"sv,     "今天"sv, "讨论了"sv, "项目"sv,   "计划"sv, "会议"sv, "记录"sv, "问题"sv,
    "解决方案"sv, "需要"sv, "进一步"sv, "研究"sv,   "数据"sv, "分析"sv, "结果"sv, "显示"sv,
    "用户"sv,     "反馈"sv, "非常"sv,   "重要"sv,   "系统"sv, "设计"sv, "架构"sv, "性能"sv,
    "测试"sv,     "版本"sv, "发布"sv,   "时间"sv,   "安排"sv, "下周"sv, "完成"sv, "任务"sv,
    "读书"sv,     "笔记"sv, "作者"sv,   "认为"sv,   "观点"sv, "历史"sv, "文化"sv, "城市"sv,
    "旅行"sv,     "天气"sv, "很好"sv,   "学习"sv,   "方法"sv, "习惯"sv, "每天"sv, "早上"sv,
    "晚上"sv,     "朋友"sv, "一起"sv,   "吃饭"sv,   "电影"sv, "音乐"sv, "知识"sv, "管理"sv,
    "链接"sv,     "索引"sv, "搜索"sv,   "文件夹"sv, "备份"sv, "同步"sv, "冲突"sv, "目标"sv};

// Entries mix hiragana, katakana and kanji. Several carry a particle or verb ending at the front
// or back, such as の分析 or を決めます, so they read as pieces of running text rather than dictionary
// words.
constexpr std::array kJapaneseWords{
    "今日は"sv,     "会議で"sv, "プロジェクト"sv, "について"sv, "話しました"sv, "次の"sv,     "ステップ"sv,
    "を決めます"sv, "データ"sv, "の分析"sv,       "結果"sv,     "が出ました"sv, "とても"sv,   "大切な"sv,
    "ポイント"sv,   "です"sv,   "読書メモ"sv,     "著者は"sv,   "考えて"sv,     "います"sv,   "東京"sv,
    "京都"sv,       "旅行"sv,   "の計画"sv,       "天気"sv,     "が良い"sv,     "朝"sv,       "夜"sv,
    "友達と"sv,     "一緒に"sv, "ラーメン"sv,     "を食べた"sv, "カタカナ"sv,   "ひらがな"sv, "漢字"sv,
    "勉強"sv,       "毎日"sv,   "少しずつ"sv,     "進めます"sv, "リンク"sv,     "ノート"sv,   "フォルダ"sv,
    "検索"sv,       "同期"sv,   "バックアップ"sv, "問題"sv,     "解決"sv,       "目標"sv};

// Greek words with accents, capitals and one all-caps entry, plus ς, the final form of sigma,
// standing alone. Full Unicode lowercasing turns a final capital Σ into ς rather than σ, while
// ASCII-only lowercasing leaves every entry here unchanged.
constexpr std::array kGreekWords{
    "η"sv,        "ο"sv,         "το"sv,         "και"sv,       "σε"sv,
    "με"sv,       "για"sv,       "από"sv,        "ένα"sv,       "μια"sv,
    "σημείωση"sv, "συνάντηση"sv, "έργο"sv,       "σχέδιο"sv,    "προϋπολογισμός"sv,
    "ερώτηση"sv,  "απάντηση"sv,  "αποτέλεσμα"sv, "πρόβλημα"sv,  "λύση"sv,
    "σύστημα"sv,  "ομάδα"sv,     "πελάτης"sv,    "προθεσμία"sv, "έρευνα"sv,
    "βιβλίο"sv,   "κεφάλαιο"sv,  "επιχείρημα"sv, "μέθοδος"sv,   "πείραμα"sv,
    "δεδομένα"sv, "θεωρία"sv,    "πρακτική"sv,   "Αθήνα"sv,     "Θεσσαλονίκη"sv,
    "θάλασσα"sv,  "βουνό"sv,     "καιρός"sv,     "πρωί"sv,      "βράδυ"sv,
    "εβδομάδα"sv, "μήνας"sv,     "χρόνος"sv,     "σημαντικό"sv, "απλό"sv,
    "σύνθετο"sv,  "νέο"sv,       "παλιό"sv,      "γράφω"sv,     "διαβάζω"sv,
    "μαθαίνω"sv,  "θυμάμαι"sv,   "ΣΗΜΑΝΤΙΚΟ"sv,  "Ψυχολογία"sv, "Ωκεανός"sv,
    "ς"sv,        "σύνδεσμος"sv, "ευρετήριο"sv,  "αναζήτηση"sv};

constexpr std::array kTurkishWords{
    "bir"sv,    "ve"sv,       "bu"sv,     "için"sv,     "ile"sv,    "çok"sv,       "daha"sv,      "gibi"sv,
    "ama"sv,    "toplantı"sv, "proje"sv,  "plan"sv,     "bütçe"sv,  "gözden"sv,    "geçirme"sv,   "taslak"sv,
    "fikir"sv,  "soru"sv,     "cevap"sv,  "sonuç"sv,    "sorun"sv,  "çözüm"sv,     "sistem"sv,    "tasarım"sv,
    "ekip"sv,   "müşteri"sv,  "teslim"sv, "tarihi"sv,   "özet"sv,   "karar"sv,     "araştırma"sv, "kitap"sv,
    "bölüm"sv,  "kaynak"sv,   "yöntem"sv, "deney"sv,    "veri"sv,   "İstanbul"sv,  "İzmir"sv,     "Ankara"sv,
    "Iğdır"sv,  "ılık"sv,     "ışık"sv,   "şehir"sv,    "nehir"sv,  "dağ"sv,       "hava"sv,      "sabah"sv,
    "akşam"sv,  "hafta"sv,    "ay"sv,     "yıl"sv,      "önemli"sv, "basit"sv,     "karmaşık"sv,  "yeni"sv,
    "eski"sv,   "açık"sv,     "kapalı"sv, "öğrenmek"sv, "yazmak"sv, "okumak"sv,    "düşünmek"sv,  "İLGİNÇ"sv,
    "DİKKAT"sv, "bağlantı"sv, "dizin"sv,  "arama"sv,    "klasör"sv, "yedekleme"sv, "eşitleme"sv};

// Some nouns are two words, such as "reading list". stem_from_title keeps the space, and
// slug_from_title turns it into '-'.
constexpr std::array kEnglishNouns{
    "budget"sv,   "roadmap"sv,   "retrospective"sv, "onboarding"sv, "architecture"sv, "reading list"sv,
    "recipe"sv,   "trip"sv,      "interview"sv,     "workshop"sv,   "lecture"sv,      "experiment"sv,
    "proposal"sv, "checklist"sv, "postmortem"sv,    "strategy"sv,   "research log"sv, "book notes"sv,
    "meeting"sv,  "review"sv,    "garden plan"sv,   "migration"sv,  "release"sv,      "benchmark"sv,
    "glossary"sv, "timeline"sv,  "inventory"sv,     "playbook"sv,   "hypothesis"sv,   "outline"sv,
    "essay"sv,    "letter"sv,    "contacts"sv,      "ideas"sv,      "questions"sv,    "decisions"sv,
    "metrics"sv,  "risks"sv,     "goals"sv,         "habits"sv};
// Capitalised adjectives that open English titles. "Long-term" keeps a single hyphen in a slug,
// because '-' is only added after a character that is not already a dash.
constexpr std::array kEnglishAdjectives{
    "Quarterly"sv, "Weekly"sv,  "Annual"sv,    "Draft"sv,    "Final"sv,  "Shared"sv, "Personal"sv, "Team"sv,
    "Client"sv,    "Product"sv, "Backend"sv,   "Frontend"sv, "Mobile"sv, "Search"sv, "Sync"sv,     "Cache"sv,
    "Kitchen"sv,   "Summer"sv,  "Winter"sv,    "Spring"sv,   "Autumn"sv, "Old"sv,    "New"sv,      "Open"sv,
    "Deep"sv,      "Quick"sv,   "Long-term"sv, "Early"sv,    "Late"sv,   "Remote"sv};

// Nouns that make_title appends directly after a Chinese adjective, with no space, giving titles
// like 项目计划.
constexpr std::array kChineseNouns{"计划"sv, "会议记录"sv, "读书笔记"sv, "周报"sv,     "总结"sv,
                                   "想法"sv, "旅行"sv,     "食谱"sv,     "问题清单"sv, "架构设计"sv};
// Placed before a noun from kChineseNouns; make_title may add a space and a number from 1 to 40
// after the pair.
constexpr std::array kChineseAdjectives{"项目"sv, "年度"sv, "个人"sv, "团队"sv,
                                        "新"sv,   "旧"sv,   "重要"sv, "每周"sv};
// Japanese title nouns, joined after an adjective with no space, as in 新しい議事録.
constexpr std::array kJapaneseNouns{"議事録"sv, "読書メモ"sv, "旅行計画"sv, "アイデア"sv,
                                    "日記"sv,   "レシピ"sv,   "振り返り"sv, "タスク"sv};
constexpr std::array kJapaneseAdjectives{"新しい"sv, "古い"sv, "大切な"sv, "週次"sv, "個人"sv, "チーム"sv};
// Capitalised, accented Greek nouns. A Greek title is an adjective, a space and a noun, sometimes
// followed by a year from 2019 to 2025.
constexpr std::array kGreekNouns{"Σημειώσεις"sv, "Σχέδιο"sv,  "Συνάντηση"sv,  "Ιδέες"sv,
                                 "Ταξίδι"sv,     "Συνταγή"sv, "Ανασκόπηση"sv, "Έρευνα"sv};
constexpr std::array kGreekAdjectives{"Νέο"sv,    "Παλιό"sv,     "Εβδομαδιαίο"sv,
                                      "Ετήσιο"sv, "Προσωπικό"sv, "Ομαδικό"sv};
// Several Turkish nouns are two words, and İlkeler starts with the dotted capital İ. Titles put an
// adjective and a space in front of them.
constexpr std::array kTurkishNouns{"toplantı notları"sv, "bütçe"sv,         "gezi planı"sv,
                                   "fikirler"sv,         "okuma listesi"sv, "tarif"sv,
                                   "değerlendirme"sv,    "görevler"sv,      "İlkeler"sv};
constexpr std::array kTurkishAdjectives{"Yeni"sv,    "Eski"sv, "Haftalık"sv, "Yıllık"sv,
                                        "Kişisel"sv, "Ekip"sv, "Işıklı"sv,   "İlk"sv};

// Section headings for each language. English has the most, with 20, and some entries in every
// language hold a space.
constexpr std::array kEnglishHeadings{"Summary"sv,      "Background"sv, "Goals"sv,    "Open questions"sv,
                                      "Decisions"sv,    "Next steps"sv, "Notes"sv,    "References"sv,
                                      "Action items"sv, "Risks"sv,      "Timeline"sv, "Ideas"sv,
                                      "Details"sv,      "Discussion"sv, "Results"sv,  "Method"sv,
                                      "Quotes"sv,       "Log"sv,        "Links"sv,    "Appendix"sv};
constexpr std::array kChineseHeadings{"摘要"sv, "背景"sv,   "目标"sv,     "待解决问题"sv,
                                      "决定"sv, "下一步"sv, "参考资料"sv, "笔记"sv};
constexpr std::array kJapaneseHeadings{"概要"sv,     "背景"sv,         "目標"sv, "課題"sv,
                                       "決定事項"sv, "次のステップ"sv, "参考"sv};
// Greek headings include two-word phrases, as do several Turkish ones below.
constexpr std::array kGreekHeadings{"Περίληψη"sv,  "Ιστορικό"sv,       "Στόχοι"sv,  "Ανοιχτά ερωτήματα"sv,
                                    "Αποφάσεις"sv, "Επόμενα βήματα"sv, "Αναφορές"sv};
constexpr std::array kTurkishHeadings{"Özet"sv,     "Arka plan"sv,       "Hedefler"sv,  "Açık sorular"sv,
                                      "Kararlar"sv, "Sonraki adımlar"sv, "Kaynaklar"sv, "İşler"sv};

// Emoji of varied construction: single code points, some with a variation selector, one with a
// skin-tone modifier, sequences linked by zero-width joiners, and flags made of two
// regional-indicator letters. Each shows as one symbol but spans several code points and many
// bytes, so counts of bytes, code points and visible symbols disagree.
constexpr std::array kEmoji{"🙂"sv,
                            "🚀"sv,
                            "📚"sv,
                            "🔥"sv,
                            "✅"sv,
                            "❌"sv,
                            "⚠️"sv,
                            "💡"sv,
                            "📌"sv,
                            "🗓️"sv,
                            "🎉"sv,
                            "🤔"sv,
                            "👍🏽"sv,
                            "👩‍💻"sv,
                            "👨‍👩‍👧‍👦"sv,
                            "🏳️‍🌈"sv,
                            "🇹🇷"sv,
                            "🇬🇷"sv,
                            "🇯🇵"sv,
                            "🇨🇳"sv,
                            "☕"sv,
                            "🌱"sv,
                            "🌧️"sv,
                            "🐛"sv,
                            "🧪"sv,
                            "📈"sv,
                            "🔗"sv,
                            "📝"sv,
                            "❤️"sv,
                            "⭐"sv,
                            "🧭"sv,
                            "🎧"sv,
                            "🍜"sv,
                            "🏔️"sv,
                            "🧠"sv,
                            "✍️"sv};

// Personal names in Latin, Greek and Han scripts, some with a space inside and some with letters
// beyond ASCII. make_title places one after "Meeting with ".
constexpr std::array kPeople{"Ana Silva"sv,   "Jane Doe"sv,      "John Smith"sv,
                             "Ayşe Yılmaz"sv, "İsmail Çelik"sv,  "Giorgos Papadopoulos"sv,
                             "Ελένη Παππά"sv, "王伟"sv,          "李娜"sv,
                             "佐藤 花子"sv,   "Mehmet Öztürk"sv, "Sofia Rossi"sv,
                             "Lukas Weber"sv, "Priya Patel"sv,   "Kofi Mensah"sv,
                             "Marta Nowak"sv};

// Names for folders below the top level. plan_folders draws both the Archive chain and the random
// folders from here, and unique appends a number when a name repeats under one parent. A draw of
// 2021 under Journal, whose year folder already exists, becomes "2021 2". café and the Greek and
// Turkish entries give non-ASCII folder paths.
constexpr std::array kFolderNames{"Drafts"sv,
                                  "Research"sv,
                                  "Reading"sv,
                                  "Meetings"sv,
                                  "Clients"sv,
                                  "Ideas"sv,
                                  "Reference"sv,
                                  "Templates"sv,
                                  "Old"sv,
                                  "Q1"sv,
                                  "Q2"sv,
                                  "Q3"sv,
                                  "Q4"sv,
                                  "2019"sv,
                                  "2020"sv,
                                  "2021"sv,
                                  "2022"sv,
                                  "2023"sv,
                                  "2024"sv,
                                  "Backend"sv,
                                  "Frontend"sv,
                                  "Design"sv,
                                  "Ops"sv,
                                  "Interviews"sv,
                                  "Talks"sv,
                                  "Papers"sv,
                                  "Books"sv,
                                  "Travel"sv,
                                  "Recipes"sv,
                                  "Health"sv,
                                  "Finance"sv,
                                  "Home"sv,
                                  "Garden"sv,
                                  "Music"sv,
                                  "Misc"sv,
                                  "Client Acme"sv,
                                  "Client Globex"sv,
                                  "Team Notes"sv,
                                  "Archive 2021"sv,
                                  "资料"sv,
                                  "会议"sv,
                                  "メモ"sv,
                                  "Έργα"sv,
                                  "Σημειώσεις"sv,
                                  "Toplantılar"sv,
                                  "Işık"sv,
                                  "Çalışma"sv,
                                  "İş"sv,
                                  "Ünite 1"sv,
                                  "café"sv};

// plan_folders takes the first min(14, folders / 12 + 4) names and builds under Archive and
// Journal by name. Archive sits at index 3, which keeps it inside every prefix that can be taken.
constexpr std::array kTopFolderNames{"Projects"sv,   "Areas"sv,     "Resources"sv,      "Archive"sv,
                                     "Journal"sv,    "People"sv,    "Inbox"sv,          "Work"sv,
                                     "Personal"sv,   "Studies"sv,   "Knowledge Base"sv, "笔记"sv,
                                     "Σημειώσεις"sv, "Çalışmalar"sv};

// Tags in mixed case and scripts. They include pairs that differ only in case (work and Work, idea
// and IDEA), tags nested with '/', and one made only of digits.
constexpr std::array kTagNames{
    "work"sv,      "personal"sv,      "idea"sv,         "todo"sv,      "reading"sv, "meeting"sv,
    "project"sv,   "research"sv,      "draft"sv,        "reference"sv, "journal"sv, "health"sv,
    "finance"sv,   "travel"sv,        "recipe"sv,       "book"sv,      "paper"sv,   "area/home"sv,
    "area/work"sv, "project/alpha"sv, "project/beta"sv, "Work"sv,      "IDEA"sv,    "读书"sv,
    "toplantı"sv,  "İstanbul"sv,      "σημείωση"sv,     "2024"sv,      "urgent"sv,  "someday"sv};

// Status values, including done and Done, which differ only in case.
constexpr std::array kStatuses{"draft"sv,  "active"sv,   "in-progress"sv, "done"sv, "blocked"sv,
                               "review"sv, "archived"sv, "Done"sv,        "todo"sv};

constexpr std::array kCodeLanguages{"python"sv, "js"sv,  "bash"sv, "cpp"sv, "json"sv,
                                    "yaml"sv,   "sql"sv, "rust"sv, ""sv};

}  // namespace

// Each case returns a span over a namespace-scope array, so the view stays valid for the whole run
// and callers may keep it.
std::span<const std::string_view> words(Language language) {
  switch (language) {
    case Language::English:
      return kEnglishWords;
    case Language::Chinese:
      return kChineseWords;
    case Language::Japanese:
      return kJapaneseWords;
    case Language::Greek:
      return kGreekWords;
    case Language::Turkish:
      return kTurkishWords;
  }
  // Reached only for a value outside the five enumerators, which a cast can produce. English is
  // the fallback here and in the three functions below.
  return kEnglishWords;
}

// Nouns and adjectives for one language come from separate pools and are picked separately, so any
// adjective may pair with any noun.
std::span<const std::string_view> title_nouns(Language language) {
  switch (language) {
    case Language::English:
      return kEnglishNouns;
    case Language::Chinese:
      return kChineseNouns;
    case Language::Japanese:
      return kJapaneseNouns;
    case Language::Greek:
      return kGreekNouns;
    case Language::Turkish:
      return kTurkishNouns;
  }
  return kEnglishNouns;
}

std::span<const std::string_view> title_adjectives(Language language) {
  switch (language) {
    case Language::English:
      return kEnglishAdjectives;
    case Language::Chinese:
      return kChineseAdjectives;
    case Language::Japanese:
      return kJapaneseAdjectives;
    case Language::Greek:
      return kGreekAdjectives;
    case Language::Turkish:
      return kTurkishAdjectives;
  }
  return kEnglishAdjectives;
}

// The heading pools differ in length, from 7 Japanese and 7 Greek headings up to 20 English ones.
std::span<const std::string_view> headings(Language language) {
  switch (language) {
    case Language::English:
      return kEnglishHeadings;
    case Language::Chinese:
      return kChineseHeadings;
    case Language::Japanese:
      return kJapaneseHeadings;
    case Language::Greek:
      return kGreekHeadings;
    case Language::Turkish:
      return kTurkishHeadings;
  }
  return kEnglishHeadings;
}

// These seven accessors return pools that do not depend on language, each as a span over the whole
// array.
std::span<const std::string_view> emoji() { return kEmoji; }
std::span<const std::string_view> people() { return kPeople; }
std::span<const std::string_view> folder_names() { return kFolderNames; }
std::span<const std::string_view> top_folder_names() { return kTopFolderNames; }
std::span<const std::string_view> tag_names() { return kTagNames; }
std::span<const std::string_view> statuses() { return kStatuses; }
std::span<const std::string_view> code_languages() { return kCodeLanguages; }

}  // namespace brelto::gen_vault
