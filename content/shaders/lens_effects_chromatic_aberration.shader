// Chromatic aberration: red sampled further out and blue further in, by an amount that grows
// from nothing at the centre to _ChromaticIntensity percent of the image size at the edges,
// averaged over the four taps (which blurs it when used for the lens image).
@shader "Hidden/LensEffects/ChromaticAberration"
@property _MainTex texture black
@property _ChromaticIntensity float 1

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
uniform float _ChromaticIntensity;
void main() {
    // Sampling nearer the centre pulls the picture outwards, so red (sampled at uv - shift)
    // spreads past the outer side of a bright shape and blue past its inner side.
    vec2 shift = (v_uv - 0.5) * (_ChromaticIntensity * 0.02);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 4; ++i) {
        vec2 uv = v_uv + _TapOffsets[i];
        vec4 g = texture(_MainTex, uv);
        sum += vec4(texture(_MainTex, uv - shift).r, g.g, texture(_MainTex, uv + shift).b, g.a);
    }
    fragColor = sum * 0.25;
}
