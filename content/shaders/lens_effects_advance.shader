// The lens composite.
//   pass 0  plain copy
//   pass 1  bright pass: what lies above _Threshold, rescaled, desaturated by _Desaturate
//   pass 2  the lens light alone (the lens image through dirt and diffraction), for checking
//   pass 3  the image plus the lens light
// The fused passes, which give the pictures of the step-by-step chain in fewer passes (the
// bloom and chromatic formulas below are those of "Hidden/LensEffects/Bloom" and
// "Hidden/LensEffects/ChromaticAberration"; the component uses these passes only with them):
//   pass 4  the quarter-image texels that the blur size samples, up to four per blur texel,
//           in a strip (_QuarterTexels: its size, and the texels per blur texel along x and
//           along y, 1 where the weight of the second is always 0): each the bright pass of
//           the bilinear sample of the bloom image, whose texels are the four-tap bloom of
//           the source, stored as the chain's 8-bit textures would hold it
//   pass 5  the same for sRGB textures (a linear project): the stored bytes are the encoded
//           colour, so the next pass decodes them exactly as the sRGB rounding below does
//   pass 6  bright pass at the blur size: the bilinear weighting of pass 4's texels, written
//           in bands of _BlurStrips.y rows side by side with an apron of _BlurStrips.z texels
//           (see bandsAt; one band without an apron is the image itself), so that the small
//           image spreads over many tiles
//   pass 7  the same of pass 5's texels
//   pass 8  the whole cone blur along rows: _BlurWeights holds, per output, the index of its
//           first input and _BlurTaps weights (x _BlurChannels: one for all channels, or
//           red, green, blue; alpha follows green) as 16-bit values, two to a texel. Reads
//           bands of _BlurStrips.x rows (apron _BlurStrips.z), writes the image's columns
//           side by side, _BlurStrips.y of them in each row of the target
//   pass 9  the same along columns: reads _BlurStrips.x columns side by side, writes bands of
//           _BlurStrips.y rows (apron _BlurStrips.z)
//   pass 10 the bloom of the source plus the lens light: pass 3 of the bloom image, without
//           the bloom image (same size as the destination)
//   pass 11 the same rounding the bloom as sRGB textures do
//   pass 12 pass 10 without the diffraction texture (where it is unset, so black)
//   pass 13 pass 11 without the diffraction texture
//   pass 14 the copy up of the blur image in bands of _BlurStrips.x rows with an apron of one
//           texel to the quarter size: each bilinear fetch moved into the band that holds its
//           two rows, with the texels and weights a copy of the image itself filters with
//           (textures without sRGB, which llvmpipe filters with weights of 8 bits)
// The variants exist because a uniform `if` costs both of its sides on some drivers: the
// component picks the pass on the CPU.
// Lens light = _Lens x (_LensBloom + _LensDirt x _LensIntensity
//                       + _LensDiffraction x _DiffractionTint x _DiffractionIntensity):
// without dirt or diffraction textures (black) only the plain lens glow remains.
@shader "Hidden/LensEffects(Advance)"
@property _MainTex texture black
@property _Threshold float 0.5
@property _Desaturate float 0.1
@property _LensIntensity float 2.5
@property _LensBloom float 1
@property _DiffractionIntensity float 2.5
@property _DiffractionTint color 1 1 1 0
@property _Lens texture black
@property _LensDirt texture black
@property _LensDiffraction texture black
@property _BloomIntensity float 1
@property _BloomTint color 1 1 1 0
@property _BlurSize vector 1 1 1 1
@property _QuarterTexels vector 1 1 2 2
@property _BlurWeights texture black
@property _BlurTaps float 0
@property _BlurChannels float 1
@property _BlurStrips vector 1 1 1 1

@common
VARYING vec2 v_uv;
#ifdef LURK_FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _MainTex_TexelSize;
uniform sampler2D _Lens;
uniform sampler2D _LensDirt;
uniform sampler2D _LensDiffraction;
uniform float _Threshold;
uniform float _Desaturate;
uniform float _LensIntensity;
uniform float _LensBloom;
uniform float _DiffractionIntensity;
uniform vec4 _DiffractionTint;
uniform float _BloomIntensity;
uniform vec4 _BloomTint;
uniform vec4 _BlurSize;       // xy: the blur size; zw: the quarter image's
uniform vec4 _QuarterTexels;  // xy: the strip's size; zw: its texels per blur texel, x and y
uniform vec4 _BlurStrips;     // the layouts of the blur-size images: x read, y written, z apron

// An image of the blur size laid out in bands of `rows` rows side by side, each with an apron
// of `apron` texels (0 or 1) around it that repeats its edge as clamping to the image would:
// blur texel p is in band j = p.y / rows at (j (width + 2 apron) + apron + p.x,
// p.y - j rows + apron). One band of all rows without an apron is the image itself.
ivec2 bandsAt(ivec2 p, int rows, int apron) {
    int band = p.y / rows;
    return ivec2(band * (int(_BlurSize.x) + 2 * apron) + apron + p.x, p.y - band * rows + apron);
}

// The blur texel that strip texel s of that layout holds (clamped: aprons and the tail).
ivec2 bandsTexel(ivec2 s, int rows, int apron) {
    int width = int(_BlurSize.x);
    int band = s.x / (width + 2 * apron);
    ivec2 p = ivec2(s.x - band * (width + 2 * apron), band * rows + s.y) - apron;
    return clamp(p, ivec2(0), ivec2(_BlurSize.xy) - 1);
}

// `diffraction` false leaves out the diffraction term, which is 0 where its texture is the
// default black (the component passes false only then, with finite tint and intensity).
vec3 lensLight(vec2 uv, bool diffraction) {
    vec3 lens = texture(_Lens, uv).rgb;
    vec3 dirt = texture(_LensDirt, uv).rgb;
    if (!diffraction) return lens * (vec3(_LensBloom) + dirt * _LensIntensity);
    vec3 light = texture(_LensDiffraction, uv).rgb * _DiffractionTint.rgb;
    return lens * (vec3(_LensBloom) + dirt * _LensIntensity + light * _DiffractionIntensity);
}

vec3 brightPass(vec3 c) {
    vec3 b = max(c - vec3(_Threshold), vec3(0.0)) / max(1.0 - _Threshold, 0.001);
    float luma = dot(b, vec3(0.299, 0.587, 0.114));
    return mix(b, vec3(luma), clamp(_Desaturate, 0.0, 1.0));
}

// The bytes (over 255) an 8-bit colour target stores of a colour; `srgb` for sRGB textures (a
// linear project), which store its encoding. Every caller passes a constant, so a pass holds
// one side only.
vec3 stored(vec3 c, bool srgb) {
    c = clamp(c, 0.0, 1.0);
    if (srgb) {
        c = mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
    }
    return floor(c * 255.0 + 0.5) / 255.0;
}

// What a texture fetch returns of stored bytes.
vec3 fetched(vec3 s, bool srgb) {
    if (!srgb) return s;
    return mix(s / 12.92, pow((s + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), s));
}

// What an 8-bit colour target stores of a value, read back as a texture fetch returns it.
vec3 eightBit(vec3 c, bool srgb) { return fetched(stored(c, srgb), srgb); }

ivec2 sourceMax;

vec3 glowOf(ivec2 p) {
    vec3 c = texelFetch(_MainTex, clamp(p, ivec2(0), sourceMax), 0).rgb;
    return max(c - vec3(0.5), vec3(0.0)) * 2.0;
}

// The source plus the glow of its parts above half brightness at the four diagonal
// neighbours one and two texels out, from the source texel `base` at p.
vec3 bloomOf(vec3 base, ivec2 p) {
    vec3 glow = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        ivec2 d = ivec2(i < 2 ? -1 : 1, (i == 1 || i == 2) ? 1 : -1);
        glow += glowOf(p + d);
        glow += glowOf(p + 2 * d);
    }
    return base + glow * 0.125 * _BloomIntensity * _BloomTint.rgb;
}

// Texel p of the bloom image.
vec3 bloomTexel(ivec2 p, bool srgb) {
    vec3 base = texelFetch(_MainTex, clamp(p, ivec2(0), sourceMax), 0).rgb;
    return eightBit(bloomOf(base, p), srgb);
}

// Bilinear weights and the two texel indices (clamped to 0..last) at texel coordinate x.
void bilinear(float x, int last, out ivec2 index, out float f) {
    float x0 = floor(x);
    f = x - x0;
    index = clamp(ivec2(int(x0), int(x0) + 1), ivec2(0), ivec2(last));
}

// Where blur texel p samples the quarter image: the two columns and rows and their weights.
// From the texel's index, so that a quarter texel met exactly (an odd downsample over a
// quarter it divides) has the weight 0 on its neighbour, which is then not read.
void quarterSample(vec2 p, out ivec2 xs, out ivec2 ys, out float fx, out float fy) {
    vec2 quarterSize = _BlurSize.zw;
    ivec2 quarterMax = ivec2(quarterSize) - 1;
    vec2 at = (p + 0.5) * (quarterSize / _BlurSize.xy) - 0.5;
    bilinear(at.x, quarterMax.x, xs, fx);
    bilinear(at.y, quarterMax.y, ys, fy);
}

// The stored bytes of texel q of the quarter image: the bright pass of the bloom image
// sampled at q's centre.
vec3 quarterTexel(ivec2 q, bool srgb) {
    vec2 at = (vec2(q) + 0.5) / _BlurSize.zw * _MainTex_TexelSize.zw - 0.5;
    ivec2 xs, ys;
    float fx, fy;
    bilinear(at.x, sourceMax.x, xs, fx);
    bilinear(at.y, sourceMax.y, ys, fy);
    vec3 bottom = mix(bloomTexel(ivec2(xs.x, ys.x), srgb), bloomTexel(ivec2(xs.y, ys.x), srgb), fx);
    vec3 top = mix(bloomTexel(ivec2(xs.x, ys.y), srgb), bloomTexel(ivec2(xs.y, ys.y), srgb), fx);
    return stored(brightPass(mix(bottom, top, fy)), srgb);
}

// Passes 4 and 5: with t texels per blur texel along each axis, strip texel n holds quarter
// texel (a, b) of blur texel (x, y), counted along rows of t.x times the blur width:
// n = (t.y y + b) * t.x w + t.x x + a. The strip is wide and short so that its work spreads
// over many tiles (a target of the blur size has few).
vec4 quarterTexels(bool srgb) {
    sourceMax = ivec2(_MainTex_TexelSize.zw) - 1;
    ivec2 t = ivec2(_QuarterTexels.zw);
    ivec2 s = ivec2(v_uv * _QuarterTexels.xy);
    int rowLength = t.x * int(_BlurSize.x);
    int n = s.y * int(_QuarterTexels.x) + s.x;
    int u = n % rowLength;
    int v = min(n / rowLength, t.y * int(_BlurSize.y) - 1);  // the strip's tail repeats
    ivec2 xs, ys;
    float fx, fy;
    quarterSample(vec2(u / t.x, v / t.y), xs, ys, fx, fy);
    return vec4(quarterTexel(ivec2(xs[u % t.x], ys[v % t.y]), srgb), 1.0);
}

// Passes 6 and 7: each blur texel, the bilinear sample of the quarter image from the strip.
vec4 brightToBlur(bool srgb) {
    int stripWidth = int(_MainTex_TexelSize.z);
    ivec2 t = ivec2(_QuarterTexels.zw);
    int rowLength = t.x * int(_BlurSize.x);
    ivec2 i = bandsTexel(ivec2(gl_FragCoord.xy), int(_BlurStrips.y), int(_BlurStrips.z));
    vec2 p = vec2(i);
    ivec2 xs, ys;
    float fx, fy;
    quarterSample(p, xs, ys, fx, fy);
    vec3 sum = vec3(0.0);
    for (int b = 0; b < 2; ++b) {
        float wy = b == 0 ? 1.0 - fy : fy;
        if (wy == 0.0) continue;
        for (int a = 0; a < 2; ++a) {
            float wx = a == 0 ? 1.0 - fx : fx;
            if (wx == 0.0) continue;
            int n = (t.y * i.y + b) * rowLength + t.x * i.x + a;
            vec3 bytes = texelFetch(_MainTex, ivec2(n % stripWidth, n / stripWidth), 0).rgb;
            // The bytes pass 4 wrote, exactly as it computed them (the fetch's scaling may be
            // an ulp away), then what a fetch of the chain's texture returns.
            sum += fetched(floor(bytes * 255.0 + 0.5) / 255.0, srgb) * (wx * wy);
        }
    }
    return vec4(sum, 1.0);
}

// Pass 14: the bilinear fetch of the copy up, moved into the band that holds both of its rows
// (the aprons hold the clamped edges). The texture coordinate scaled to 1/256 texel and
// rounded (what llvmpipe filters 8-bit textures with: 8-bit weights) is moved by whole
// texels, so the fetch from the band filters with the same texels and weights.
vec4 copyUp() {
    ivec2 size = ivec2(_BlurSize.xy);
    int rows = int(_BlurStrips.x);
    ivec2 t = ivec2(roundEven(v_uv * vec2(size * 256)));
    int band = clamp((t.y - 128) >> 8, 0, size.y - 1) / rows;
    ivec2 moved = t + 256 * ivec2(band * (size.x + 2) + 1, 1 - band * rows);
    return texture(_MainTex, vec2(moved) * (_MainTex_TexelSize.xy / 256.0));
}

// Passes 10 to 13.
vec4 bloomComposite(bool srgb, bool diffraction) {
    sourceMax = ivec2(_MainTex_TexelSize.zw) - 1;
    ivec2 p = ivec2(v_uv * _MainTex_TexelSize.zw);
    vec4 base = texelFetch(_MainTex, p, 0);
    vec3 bloom = eightBit(bloomOf(base.rgb, p), srgb);
    return vec4(bloom + lensLight(v_uv, diffraction), base.a);
}
#endif

@pass 0
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    fragColor = texture(_MainTex, v_uv);
}

@pass 1
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    vec3 c = texture(_MainTex, v_uv).rgb;
    vec3 b = max(c - vec3(_Threshold), vec3(0.0)) / max(1.0 - _Threshold, 0.001);
    float luma = dot(b, vec3(0.299, 0.587, 0.114));
    fragColor = vec4(mix(b, vec3(luma), clamp(_Desaturate, 0.0, 1.0)), 1.0);
}

@pass 2
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    fragColor = vec4(lensLight(v_uv, true), 1.0);
}

@pass 3
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    vec4 base = texture(_MainTex, v_uv);
    fragColor = vec4(base.rgb + lensLight(v_uv, true), base.a);
}

@pass 4
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() { fragColor = quarterTexels(false); }

@pass 5
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() { fragColor = quarterTexels(true); }

@pass 6
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() { fragColor = brightToBlur(false); }

@pass 7
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() { fragColor = brightToBlur(true); }

@pass 8
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
uniform sampler2D _BlurWeights;
uniform float _BlurTaps;
uniform float _BlurChannels;

// The two 16-bit values of a weights texel.
vec2 values(int texel, int row) {
    vec4 t = texelFetch(_BlurWeights, ivec2(texel, row), 0);
    return vec2(dot(t.rg, vec2(65280.0, 255.0)), dot(t.ba, vec2(65280.0, 255.0)));
}

// The input row: where it starts in its strip row, which strip row, its last texel.
ivec2 line;
int last;
vec4 tap(int i) { i = min(i, last); return texelFetch(_MainTex, ivec2(line.x + i, line.y), 0); }

void main() {
    // Output texel p, written with _BlurStrips.y (n) columns side by side: column x at
    // (x % n) * height of strip row x / n; the tail repeats the last column.
    ivec2 s = ivec2(gl_FragCoord.xy);
    int height = int(_BlurSize.y);
    int columns = int(_BlurStrips.y);
    int column = s.x / height;
    ivec2 p = ivec2(min(s.y * columns + column, int(_BlurSize.x) - 1), s.x - column * height);
    line = bandsAt(ivec2(0, p.y), int(_BlurStrips.x), int(_BlurStrips.z));
    last = int(_BlurSize.x) - 1;
    int row = p.x;
    int first = int(values(0, row).x + 0.5);
    int taps = int(_BlurTaps);
    vec4 sum = vec4(0.0);
    if (_BlurChannels > 1.5) {
        // Two taps of red, green, blue weights in three texels; alpha follows green.
        for (int k = 0; k < taps; k += 2) {
            int t = 1 + 3 * (k / 2);
            vec2 a = values(t, row);
            vec2 b = values(t + 1, row);
            vec2 c = values(t + 2, row);
            sum += tap(first + k) * vec4(a.x, a.y, b.x, a.y);
            sum += tap(first + k + 1) * vec4(b.y, c.x, c.y, c.x);
        }
    } else {
        // Four taps' weights in two texels.
        for (int k = 0; k < taps; k += 4) {
            int t = 1 + k / 2;
            vec2 a = values(t, row);
            vec2 b = values(t + 1, row);
            sum += tap(first + k) * a.x + tap(first + k + 1) * a.y + tap(first + k + 2) * b.x +
                   tap(first + k + 3) * b.y;
        }
    }
    fragColor = sum / 65535.0;
}

@pass 9
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
uniform sampler2D _BlurWeights;
uniform float _BlurTaps;
uniform float _BlurChannels;

// The two 16-bit values of a weights texel.
vec2 values(int texel, int row) {
    vec4 t = texelFetch(_BlurWeights, ivec2(texel, row), 0);
    return vec2(dot(t.rg, vec2(65280.0, 255.0)), dot(t.ba, vec2(65280.0, 255.0)));
}

// The input column: where it starts in its strip row, which strip row, its last texel.
ivec2 line;
int last;
vec4 tap(int i) { i = min(i, last); return texelFetch(_MainTex, ivec2(line.x + i, line.y), 0); }

void main() {
    // Output texel p, written in bands of _BlurStrips.y rows; the input holds _BlurStrips.x
    // (n) columns side by side: column x at (x % n) * height of strip row x / n.
    ivec2 p = bandsTexel(ivec2(gl_FragCoord.xy), int(_BlurStrips.y), int(_BlurStrips.z));
    int height = int(_BlurSize.y);
    int columns = int(_BlurStrips.x);
    int strip = p.x / columns;
    line = ivec2((p.x - strip * columns) * height, strip);
    last = height - 1;
    int row = p.y;
    int first = int(values(0, row).x + 0.5);
    int taps = int(_BlurTaps);
    vec4 sum = vec4(0.0);
    if (_BlurChannels > 1.5) {
        // Two taps of red, green, blue weights in three texels; alpha follows green.
        for (int k = 0; k < taps; k += 2) {
            int t = 1 + 3 * (k / 2);
            vec2 a = values(t, row);
            vec2 b = values(t + 1, row);
            vec2 c = values(t + 2, row);
            sum += tap(first + k) * vec4(a.x, a.y, b.x, a.y);
            sum += tap(first + k + 1) * vec4(b.y, c.x, c.y, c.x);
        }
    } else {
        // Four taps' weights in two texels.
        for (int k = 0; k < taps; k += 4) {
            int t = 1 + k / 2;
            vec2 a = values(t, row);
            vec2 b = values(t + 1, row);
            sum += tap(first + k) * a.x + tap(first + k + 1) * a.y + tap(first + k + 2) * b.x +
                   tap(first + k + 3) * b.y;
        }
    }
    fragColor = sum / 65535.0;
}

@pass 10
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() { fragColor = bloomComposite(false, true); }

@pass 11
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() { fragColor = bloomComposite(true, true); }

@pass 12
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() { fragColor = bloomComposite(false, false); }

@pass 13
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() { fragColor = bloomComposite(true, false); }

@pass 14
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() { fragColor = copyUp(); }
