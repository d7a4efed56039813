// Bloom: the image plus a glow of its bright parts. The glow gathers the four taps and a fixed
// ring two texels out, so a copy without taps (all offsets zero) still spreads light.
@shader "Hidden/LensEffects/Bloom"
@property _MainTex texture black
@property _BloomIntensity float 1
@property _Tint color 1 1 1 0

@common
VARYING vec2 v_uv;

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
uniform sampler2D _MainTex;
uniform vec4 _MainTex_TexelSize;
uniform float _BloomIntensity;
uniform vec4 _Tint;

// What part of a colour glows: the amount above half brightness, rescaled to 0..1.
vec3 bright(vec3 c) { return max(c - vec3(0.5), vec3(0.0)) * 2.0; }

void main() {
    const vec2 corners[4] = vec2[4](vec2(-1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0),
                                    vec2(1.0, -1.0));
    vec4 base = texture(_MainTex, v_uv);
    vec3 glow = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        glow += bright(texture(_MainTex, v_uv + _TapOffsets[i]).rgb);
        glow += bright(texture(_MainTex, v_uv + corners[i] * 2.0 * _MainTex_TexelSize.xy).rgb);
    }
    fragColor = vec4(base.rgb + glow * 0.125 * _BloomIntensity * _Tint.rgb, base.a);
}
