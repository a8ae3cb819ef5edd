/*
 * Builds the "Legal & Licences" dialog, which lists the third-party components Tolvane uses
 * together with their licence texts. One function holds the notices as a fixed list, assembled
 * from literals and from small helpers that add shared licence wording. The dialog's constructor
 * walks that list and turns each entry into a card inside a scrolling column, under a header that
 * stays in place with its Done link. Callers open it through the function at the end, which ties
 * the dialog to the parent's window and returns without waiting for it to close.
 */
#include "settings/ui/LicensesSheet.h"

#include "kit/AccessibilityHelpLink.h"
#include "kit/Cards.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/SheetKeys.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "settings/ui/SettingsUi.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollArea>

using namespace Qt::StringLiterals;

namespace tolvane {

using kit::label;
using namespace kit::colors;

namespace {

const QString mitText =
    u"Permission is hereby granted, free of charge, to any person obtaining a copy of this software and associated "
    "documentation files (the \"Software\"), to deal in the Software without restriction, including without "
    "limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, and/or sell copies of the "
    "Software, and to permit persons to whom the Software is furnished to do so, subject to the following "
    "conditions:\n\nThe above copyright notice and this permission notice shall be included in all copies or "
    "substantial portions of the Software.\n\nTHE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, "
    "EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR "
    "PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, "
    "DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN "
    "CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE."_s;

QString bsdText(bool threeClause, const QString& holder)
{
    QString text = u"Redistribution and use in source and binary forms, with or without modification, are permitted "
                   "provided that the following conditions are met:\n\n1. Redistributions of source code must retain "
                   "the above copyright notice, this list of conditions and the following disclaimer.\n\n2. "
                   "Redistributions in binary form must reproduce the above copyright notice, this list of conditions "
                   "and the following disclaimer in the documentation and/or other materials provided with the "
                   "distribution.\n\n"_s;
    // The arg() call binds to this clause's literal before the append, so only its %1 is replaced
    // and the text gathered so far is left untouched.
    if (threeClause)
        text += u"3. Neither the name of %1 nor the names of its contributors may be used to endorse or promote "
                "products derived from this software without specific prior written permission.\n\n"_s.arg(holder);
    text += u"THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS \"AS IS\" AND ANY EXPRESS OR "
            "IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS "
            "FOR A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR CONTRIBUTORS BE "
            "LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES (INCLUDING, "
            "BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR "
            "BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN CONTRACT, STRICT "
            "LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF THE USE OF THIS "
            "SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE."_s;
    return text;
}

// Licences whose full text Debian installs on every system.
QString debianLicence(const QString& file, const QString& facts)
{
    // `facts` comes first in the result although it is the second argument. `file` is pasted
    // directly after the directory, so it must begin with a file name but may carry more:
    // "LGPL-2.1 and /usr/share/common-licenses/LGPL-3" yields two complete paths in one sentence.
    // The leading blank line keeps this paragraph apart from facts that end in a long text, such
    // as the BSD terms in the OpenSSL and libarchive entry.
    return facts + u"\n\nThe full text of the licence is installed with the system at /usr/share/common-licenses/"_s
        + file + u"; the package's own copyright notices are in /usr/share/doc/<package>/copyright."_s;
}

} // namespace

// The order here is the order of the cards in the dialog, and a new entry gets its card with no
// other change. The five strings of an entry are positional: name, version line, link, licence
// name, licence text. Swapping two of them still compiles but shows them in the wrong places.
const QList<NoticeEntry>& thirdPartyNotices()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid for callers. The first call should not come from another file's static
    // initialiser, because `mitText` may not be constructed by then.
    static const QList<NoticeEntry> entries{
        {u"yt-dlp"_s, u"The version of Debian's yt-dlp package installed on this system"_s,
         u"https://github.com/yt-dlp/yt-dlp"_s, u"Unlicense"_s,
         u"This is free and unencumbered software released into the public domain.\n\nAnyone is free to copy, "
         "modify, publish, use, compile, sell, or distribute this software, either in source code form or as a "
         "compiled binary, for any purpose, commercial or non-commercial, and by any means.\n\nIn jurisdictions that "
         "recognize copyright laws, the author or authors of this software dedicate any and all copyright interest in "
         "the software to the public domain. We make this dedication for the benefit of the public at large and to "
         "the detriment of our heirs and successors. We intend this dedication to be an overt act of relinquishment "
         "in perpetuity of all present and future rights to this software under copyright law.\n\nTHE SOFTWARE IS "
         "PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED TO THE "
         "WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE "
         "AUTHORS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR "
         "OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE "
         "SOFTWARE.\n\nFor more information, please refer to <https://unlicense.org>\n\nTolvane runs the system's "
         "yt-dlp as a separate program with the system's Python; no copy of it is built into Tolvane. An engine that "
         "Tolvane updates itself is the same project's release, installed in Tolvane's own data folder."_s},
        {u"FFmpeg"_s, u"The version of Debian's ffmpeg and libavformat/libavcodec packages installed on this system"_s,
         u"https://ffmpeg.org/download.html"_s, u"GNU General Public License v2.0 or later"_s,
         debianLicence(u"GPL-2"_s,
                       u"Debian builds FFmpeg with its GPL option, so the build Tolvane uses is licensed under the "
                       "GPL, version 2 or later. Tolvane runs the ffmpeg and ffprobe programs as separate processes "
                       "and loads the shared FFmpeg libraries of the system to read downloaded media; it ships no "
                       "FFmpeg code of its own. The complete source of the exact version is available from Debian "
                       "(apt-get source ffmpeg)."_s)},
        {u"LAME (libmp3lame)"_s, u"Debian's libmp3lame0 package, used by the system's FFmpeg"_s,
         u"https://lame.sourceforge.io"_s, u"GNU Library General Public License v2.0"_s,
         debianLicence(u"LGPL-2"_s,
                       u"FFmpeg uses LAME for MP3 export. It is a shared library of the system that FFmpeg loads; its "
                       "source is available from Debian (apt-get source lame)."_s)},
        {u"libwebp"_s, u"Debian's libwebp7 package installed on this system"_s,
         u"https://chromium.googlesource.com/webm/libwebp"_s, u"BSD 3-Clause License"_s,
         u"Copyright (c) 2010, Google Inc. All rights reserved.\n\n"_s
             + bsdText(true, u"Google nor the names of its contributors"_s)},
        {u"OpenSSL and libarchive"_s, u"Debian's libssl3 and libarchive13 packages installed on this system"_s,
         u"https://www.openssl.org/source/ · https://github.com/libarchive/libarchive"_s,
         u"Apache License 2.0 (OpenSSL); BSD 2-Clause License (libarchive)"_s,
         debianLicence(
             u"Apache-2.0"_s,
             u"Tolvane checks the Ed25519 signatures of its updates with OpenSSL and unpacks update archives "
             "with libarchive. libarchive is Copyright (c) 2003-2018 Tim Kientzle and its contributors, under "
             "these terms:\n\n"_s
                 + bsdText(false, {}))},
        {u"Qt"_s, u"Debian's Qt 6 packages installed on this system"_s,
         u"https://download.qt.io/official_releases/qt/"_s, u"GNU Lesser General Public License v3.0"_s,
         debianLicence(
             u"LGPL-3"_s,
             u"Tolvane's windows are drawn with Qt, which it loads as the system's shared libraries; they can "
             "be replaced with any compatible build. The source is available from Debian and from the Qt "
             "Project."_s)},
        {u"libvips and libheif"_s, u"Debian's libvips42 and libheif1 packages installed on this system"_s,
         u"https://github.com/libvips/libvips · https://github.com/strukturag/libheif"_s,
         u"GNU Lesser General Public License v2.1 or later (libvips); v3.0 (libheif)"_s,
         debianLicence(u"LGPL-2.1 and /usr/share/common-licenses/LGPL-3"_s,
                       u"Image conversion and screenshot re-encoding use libvips, which reads HEIC and AVIF images "
                       "through libheif. Both are shared libraries of the system."_s)},
        {u"Phosphor Icons"_s, u"@phosphor-icons/core, bundled as SVG files"_s,
         u"https://github.com/phosphor-icons/core"_s, u"MIT License"_s,
         u"Copyright (c) 2023 Phosphor Icons\n\n"_s + mitText},
        {u"Inter"_s, u"Debian's fonts-inter package, bundled in Tolvane's resources"_s,
         u"https://github.com/rsms/inter"_s, u"SIL Open Font License 1.1"_s,
         u"Copyright (c) 2016 The Inter Project Authors. This Font Software is licensed under the SIL Open Font "
         "License, Version 1.1, which Debian installs at /usr/share/doc/fonts-inter/copyright and which is also "
         "available at https://openfontlicense.org. The font may be used, bundled and redistributed with any "
         "software; it may not be sold by itself."_s},
    };
    return entries;
}

namespace {

// A notice card: 14 inside, on the cream surface with radius 14.
class NoticeCard : public QWidget {
public:
    // Copies what it needs from the entry into child widgets and keeps no reference to it. The
    // link and the licence text go through selectableText, while the headings are plain labels.
    explicit NoticeCard(const NoticeEntry& entry)
    {
        // Passing `this` installs the layout on the card, so each widget added below becomes the
        // card's child and is deleted with it.
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(14, 14, 14, 14);
        stack->setSpacing(6);
        stack->addWidget(label(entry.name, 13, QFont::DemiBold, ink()));
        stack->addWidget(label(entry.versionLine, 11, QFont::Normal, slate()));
        stack->addWidget(settingsui::selectableText(entry.link, 11, QFont::Normal, ink()));
        // Comes on top of the regular spacing, so the licence part starts 6 + 4 = 10 below the
        // link and reads as a separate group.
        stack->addSpacing(4);
        stack->addWidget(label(entry.licenseName, 11, QFont::DemiBold, slate()));
        stack->addWidget(settingsui::selectableText(entry.licenseText, 11, QFont::Normal, muted()));
    }

protected:
    // A parent paints before its children, so the box lies behind the texts.
    void paintEvent(QPaintEvent*) override { kit::paintBox(this, 14, palette::softSurface(), Qt::transparent, 0); }
};

} // namespace

LicensesSheet::LicensesSheet(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"Legal & Licences"_s);
    // The size does not follow the content; the long licence texts are reached by scrolling.
    setFixedSize(440, 520);
    setAutoFillBackground(true);
    // A copy of the dialog's palette with only the Window colour changed; the scrolled content and
    // the viewport reuse it below so that the whole sheet has one background. `palette()` is the
    // widget's method, while `palette::` on the next line names the project's namespace.
    QPalette background = palette();
    background.setColor(QPalette::Window, palette::appBackground());
    setPalette(background);
    auto* column = new QVBoxLayout(this);
    // No outer margins, so the divider and the scroll area reach the dialog's edges. The header
    // and the content each bring their own 20.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->addWidget(label(u"Legal & Licences"_s, 15, QFont::DemiBold, ink()));
    header->addStretch(1);
    // accept() closes the dialog, which also deletes it when it was opened through
    // showLicensesSheet. The link is a child of the dialog, so the captured `this` outlives it.
    auto* done = new TextLink(u"Done"_s, fonts::ui(12, QFont::DemiBold), ink(), [this] { accept(); });
    done->setObjectName(u"Done"_s);
    kit::setSheetRole(done, kit::SheetRole::primary);
    kit::installSheetKeys(this);
    header->addWidget(done);
    column->addLayout(header);
    column->addWidget(new DividerLine);

    // Created without a parent; the scroll area takes ownership in setWidget below.
    auto* content = new QWidget;
    content->setPalette(background);
    content->setAutoFillBackground(true);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(20);
    stack->addWidget(label(u"Tolvane runs with these open-source components, from this system or bundled with it."_s,
                           12, QFont::Normal, slate()));
    for (const NoticeEntry& entry : thirdPartyNotices())
        stack->addWidget(new NoticeCard(entry));
    // Takes up spare height, so the cards stay at the top and are not stretched apart.
    stack->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the viewport's width instead of its own size hint. Of the 440, the
    // content margins leave 400 for a card and the card's margins 372 for its text, less whatever
    // the vertical scroll bar occupies.
    scroll->setWidgetResizable(true);
    // With no horizontal bar, anything that cannot shrink to the viewport's width is cut off, so
    // new card content has to be able to wrap.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Called after the content has its layout, as QScrollArea requires; a layout added later would
    // leave the content invisible.
    scroll->setWidget(content);
    scroll->viewport()->setPalette(background);
    // The stretch factor gives the scroll area the height left under the header and divider.
    column->addWidget(scroll, 1);
}

// Each call creates a new sheet. It deletes itself on closing, so a caller that keeps the returned
// pointer must not use it after that; a QPointer would notice the deletion.
LicensesSheet* showLicensesSheet(QWidget* parent)
{
    // Uses the top-level window even when a nested widget is passed, so the sheet belongs to the
    // whole window. A null parent is allowed and gives a sheet without an owner.
    auto* sheet = new LicensesSheet(parent ? parent->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // Returns at once, unlike exec(), and the window-modal setting blocks input to the parent
    // window while other, unrelated windows stay usable.
    sheet->open();
    return sheet;
}

} // namespace tolvane
