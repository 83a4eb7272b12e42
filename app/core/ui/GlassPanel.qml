import QtQuick
import Corvanta.Ui

// Frosted glass: blurs what lies behind it (the `backdrop` item, which must
// not contain the panel), tints it with fillColor, draws a thin border, lays
// the highlight over it and shows its child on top. Where the renderer has
// no shaders (the software backend) the blur is a pre-blurred copy of
// `backdropPicture`, the static picture the backdrop shows.
Item {
    id: root

    // The content: one child, which sizes itself.
    default property alias content: holder.data
    property Item backdrop: null
    property url backdropPicture
    property real borderRadius: 0
    // A fixed size, used only when both are given (0 or more).
    property real fixedWidth: -1
    property real fixedHeight: -1
    property real blurSigma: 0
    property color fillColor: "transparent"
    property color borderColor: "transparent"
    property real borderWidth: 0
    property list<GlassShadow> shadows
    // A circle of this radius at the centre that an opaque item drawn over
    // the panel always covers: neither the glass nor its shadow is drawn
    // there. Its anti-aliased edge keeps a pixel of glass below it.
    property real coveredRadius: 0

    readonly property bool hasFixedSize: fixedWidth >= 0 && fixedHeight >= 0
    readonly property Item child: holder.children.length > 0 ? holder.children[0] : null
    readonly property bool software: GraphicsInfo.api === GraphicsInfo.Software
    readonly property real cornerRadius: Math.min(borderRadius, width / 2, height / 2)

    implicitWidth: hasFixedSize ? fixedWidth : (child ? child.width : 0)
    implicitHeight: hasFixedSize ? fixedHeight : (child ? child.height : 0)

    GlassBoxShadow {
        objectName: "glassShadow"
        anchors.fill: parent
        shadows: root.shadows
        radius: root.cornerRadius
        // The blurred glass hides what lies below it, so a round panel's
        // shadow need not be drawn beneath it.
        coveredRadius: chain.visible && root.width === root.height && root.cornerRadius >= root.width / 2 ? root.width / 2 : root.coveredRadius
    }

    GlassBackdrop {
        id: place
        anchors.fill: parent
        backdrop: root.backdrop
        picture: root.backdropPicture
        blurSigma: root.blurSigma
        radius: root.cornerRadius
        drawPicture: root.software
    }

    // Downsampled, so a wide blur costs few taps: the backdrop behind the
    // panel and a margin around it, blurred along x and then along y at the
    // small size; the last pass scales it up with the rounded cut and draws
    // the tint, border and highlight over it. The pass along x keeps only
    // the columns under the panel (the pass along y reads no others) and
    // the pass along y only the panel's rows, in whole texels of the
    // capture. Idle without shaders.
    Item {
        id: chain
        objectName: "glassBlur"

        readonly property real downscale: Math.max(1, Math.min(8, root.blurSigma / 4))
        readonly property real margin: Math.ceil(3 * root.blurSigma)
        readonly property rect area: place.area
        readonly property rect sampled: {
            const b = root.backdrop;
            const x0 = Math.max(0, area.x - margin);
            const y0 = Math.max(0, area.y - margin);
            const x1 = Math.min(b ? b.width : 0, area.x + area.width + margin);
            const y1 = Math.min(b ? b.height : 0, area.y + area.height + margin);
            return Qt.rect(x0, y0, Math.max(1, x1 - x0), Math.max(1, y1 - y0));
        }
        // The capture's size, the panel in its texels, and the whole texels
        // that hold the panel.
        readonly property size captured: Qt.size(Math.ceil(sampled.width / downscale), Math.ceil(sampled.height / downscale))
        readonly property rect areaInTexels: {
            const s = sampled.width / captured.width;
            const t = sampled.height / captured.height;
            return Qt.rect((area.x - sampled.x) / s, (area.y - sampled.y) / t, area.width / s, area.height / t);
        }
        readonly property rect kept: {
            const a = areaInTexels;
            const x0 = Math.max(0, Math.floor(a.x));
            const y0 = Math.max(0, Math.floor(a.y));
            const x1 = Math.min(captured.width, Math.ceil(a.x + a.width));
            const y1 = Math.min(captured.height, Math.ceil(a.y + a.height));
            return Qt.rect(x0, y0, Math.max(1, x1 - x0), Math.max(1, y1 - y0));
        }

        anchors.fill: parent
        visible: !root.software && root.backdrop !== null && root.blurSigma > 0

        ShaderEffectSource {
            id: behind
            visible: false
            live: chain.visible
            sourceItem: chain.visible ? root.backdrop : null
            sourceRect: chain.sampled
            textureSize.width: chain.captured.width
            textureSize.height: chain.captured.height
            smooth: true
        }

        ShaderEffect {
            id: blurX
            readonly property ShaderEffectSource source: behind
            readonly property point direction: Qt.point(1, 0)
            readonly property size texelSize: Qt.size(1 / chain.captured.width, 1 / chain.captured.height)
            readonly property real sigma: root.blurSigma / chain.downscale
            readonly property point sourceOrigin: Qt.point(chain.kept.x / chain.captured.width, 0)
            readonly property point sourceSpan: Qt.point(chain.kept.width / chain.captured.width, 1)
            width: chain.kept.width
            height: chain.captured.height
            fragmentShader: "qrc:/Corvanta/Ui/shaders/gaussian_blur.frag.qsb"
        }

        ShaderEffectSource {
            id: passX
            visible: false
            live: chain.visible
            sourceItem: blurX
            hideSource: true
            smooth: true
        }

        ShaderEffect {
            id: blurY
            readonly property ShaderEffectSource source: passX
            readonly property point direction: Qt.point(0, 1)
            readonly property size texelSize: Qt.size(1 / blurX.width, 1 / blurX.height)
            readonly property real sigma: root.blurSigma / chain.downscale
            readonly property point sourceOrigin: Qt.point(0, chain.kept.y / chain.captured.height)
            readonly property point sourceSpan: Qt.point(1, chain.kept.height / chain.captured.height)
            width: chain.kept.width
            height: chain.kept.height
            fragmentShader: "qrc:/Corvanta/Ui/shaders/gaussian_blur.frag.qsb"
        }

        ShaderEffectSource {
            id: passY
            visible: false
            live: chain.visible
            sourceItem: blurY
            hideSource: true
            smooth: true
        }

        SameFrameLayers {
            layers: [behind, passX, passY]
        }

        GlassPass {
            anchors.fill: parent
            source: passY
            // The panel's place in the kept texels.
            origin: Qt.point((chain.areaInTexels.x - chain.kept.x) / chain.kept.width, (chain.areaInTexels.y - chain.kept.y) / chain.kept.height)
            span: Qt.point(chain.areaInTexels.width / chain.kept.width, chain.areaInTexels.height / chain.kept.height)
            radius: root.cornerRadius
            fillColor: root.fillColor
            borderColor: root.borderColor
            borderWidth: root.borderWidth
            hole: Math.max(0, root.coveredRadius - 1)
        }
    }

    // Without the blur, the tint, border and highlight as layers of their
    // own; with it, its last pass draws them.
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: root.fillColor
        border.color: root.borderColor
        border.width: root.borderWidth
        visible: !chain.visible
    }

    GlassHighlight {
        anchors.fill: parent
        radius: root.cornerRadius
        visible: !chain.visible
    }

    Item {
        id: holder
        anchors.fill: parent
        clip: true
    }
}
